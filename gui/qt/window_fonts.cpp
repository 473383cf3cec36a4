/*
 * Teaches Qt a fixed table of substitute families, so fonts built later can keep asking for the
 * Windows face name and Qt resolves it to an installed one.
 */
#include "gui/qt/window_fonts.h"

#include <QStringList>

namespace gui::qt {

namespace {

struct FaceMapping {
    const char* windows_face;  // as the description names it (UTF-8)
    const char* windows_latin_name;
    const char* installed_face;
};

// Song, Kai and Hei faces from Debian's fonts-arphic-uming,
// fonts-arphic-ukai and fonts-wqy-zenhei.
constexpr FaceMapping kFaceMappings[] = {
    {"宋体", "SimSun", "AR PL UMing CN"},
    {"楷体", "KaiTi", "AR PL UKai CN"},
    {"黑体", "SimHei", "WenQuanYi Zen Hei"},
};

constexpr Font kDefaultGuiFont{"宋体", 12};

}  // namespace

void map_windows_faces() {
    for (const FaceMapping& mapping : kFaceMappings)
        QFont::insertSubstitutions(
            QString::fromUtf8(mapping.windows_face),
            {QString::fromUtf8(mapping.windows_latin_name), QString::fromUtf8(mapping.installed_face)});
}

QFont font_of(const Font& font) {
    // A null face drops the whole request, height included: a null face at 20 px still gives 12
    // px.
    const Font& chosen = font.face != nullptr ? font : kDefaultGuiFont;
    QFont qfont(QString::fromUtf8(chosen.face));
    // Pixels rather than points, so the desktop's font DPI does not resize the text.
    qfont.setPixelSize(chosen.pixel_height);
    qfont.setWeight(QFont::Normal);
    return qfont;
}

}  // namespace gui::qt

// sfx_iconrender: the program's icon (gui::qt::app_icon_image) as files for the
// desktop, rendered at build time with Qt's offscreen platform.
//
//   sfx_iconrender DIR SIZE... --ico SIZE...
//
// writes DIR/sfxboard-<SIZE>.png for every SIZE before --ico (the hicolor
// theme's sizes) and DIR/sfxboard.ico holding the sizes after it, each entry
// a PNG (the Windows build embeds it as the .exe's icon). The build lists the
// sizes, since it also installs the files.
#include "gui/qt/app_icon.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

QByteArray png_of(int size) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    gui::qt::app_icon_image(size).save(&buffer, "PNG");
    return bytes;
}

void put16(QByteArray& out, std::uint16_t v) {
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void put32(QByteArray& out, std::uint32_t v) {
    put16(out, std::uint16_t(v & 0xffff));
    put16(out, std::uint16_t(v >> 16));
}

// An ICO file: a 6-byte header, a 16-byte directory entry per image, then
// the images. Windows Vista and later read PNG images in it; a width or
// height byte of 0 means 256.
QByteArray ico_of(const std::vector<int>& sizes) {
    std::vector<QByteArray> images;
    for (int size : sizes) images.push_back(png_of(size));
    QByteArray out;
    put16(out, 0);  // reserved
    put16(out, 1);  // type: icon
    put16(out, std::uint16_t(sizes.size()));
    std::uint32_t offset = 6 + 16 * std::uint32_t(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const char side = char(sizes[i] >= 256 ? 0 : sizes[i]);
        out.append(side);
        out.append(side);
        out.append(char(0));  // no palette
        out.append(char(0));  // reserved
        put16(out, 1);        // colour planes
        put16(out, 32);       // bits per pixel
        put32(out, std::uint32_t(images[i].size()));
        put32(out, offset);
        offset += std::uint32_t(images[i].size());
    }
    for (const QByteArray& image : images) out.append(image);
    return out;
}

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int usage() {
    std::fprintf(stderr, "usage: sfx_iconrender DIR SIZE... --ico SIZE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);  // fonts for the letters
    QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 2) return usage();
    const QDir dir(arguments[1]);
    std::vector<int> png_sizes, ico_sizes;
    std::vector<int>* sizes = &png_sizes;
    for (const QString& argument : arguments.mid(2)) {
        if (argument == QLatin1String("--ico")) {
            sizes = &ico_sizes;
            continue;
        }
        bool ok = false;
        const int size = argument.toInt(&ok);
        if (!ok || size < 1 || size > 256) return usage();
        sizes->push_back(size);
    }
    if (!QDir().mkpath(dir.path())) return usage();

    for (int size : png_sizes) {
        const QString path = dir.filePath(QStringLiteral("sfxboard-%1.png").arg(size));
        if (!write_file(path, png_of(size))) {
            std::fprintf(stderr, "sfx_iconrender: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QString ico = dir.filePath(QStringLiteral("sfxboard.ico"));
    if (!ico_sizes.empty() && !write_file(ico, ico_of(ico_sizes))) {
        std::fprintf(stderr, "sfx_iconrender: cannot write %s\n", qPrintable(ico));
        return 1;
    }
    return 0;
}

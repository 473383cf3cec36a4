/*
 * Joins the GBK form of the studio text, the contact number and the blanks into one string, after
 * a check that stops a malformed number.
 */
#include "app/advert_line.h"

#include "window_model/gbk_text.h"

#include <cstdio>
#include <cstdlib>

namespace app {

namespace {

constexpr std::string_view kStudioLine = "Vemmora音频工作室 调试声卡 安装驱动 搭载各种机架宿主 请加QQ ";
constexpr std::size_t kTrailingBlanks = 43;

bool is_contact_number(std::string_view n) {
    // The size test comes first, so indexes 3 and 7 exist: "123 456 789" passes, "123456789" fails
    // here.
    if (n.size() != 11 || n[3] != ' ' || n[7] != ' ') return false;
    for (std::size_t i = 0; i < n.size(); ++i)
        if (i != 3 && i != 7 && (n[i] < '0' || n[i] > '9')) return false;
    return true;
}

}  // namespace

std::string advert_line(std::string_view contact_number) {
    if (!is_contact_number(contact_number)) {
        std::fprintf(stderr, "advert_line: not a contact number of the form ddd ddd ddd: %.*s\n",
                     static_cast<int>(contact_number.size()), contact_number.data());
        std::abort();
    }
    // Only this part is converted: digits and blanks are the same bytes in UTF-8 and GBK.
    std::string line = gui::gbk_from_utf8(kStudioLine);
    line += contact_number;
    line.append(kTrailingBlanks, ' ');
    return line;
}

const std::string& built_in_advert_line() {
    static const std::string line = advert_line(SFX_CONTACT_NUMBER);
    return line;
}

}  // namespace app

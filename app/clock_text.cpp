/*
 * Builds the label in UTF-8 and converts the whole to GBK once at the end.
 */
#include "app/clock_text.h"

#include "window_model/gbk_text.h"

namespace app {

std::string clock_text(const gui::LocalTime& t) {
    using std::to_string;
    std::string utf8 = to_string(t.year) + "年" + to_string(t.month) + "月" + to_string(t.day) + "日";
    // Zeros further left stay once a later field counts: 9:00:05 gives 9时0分5秒.
    if (t.second != 0)
        utf8 += to_string(t.hour) + "时" + to_string(t.minute) + "分" + to_string(t.second) + "秒";
    else if (t.minute != 0)
        utf8 += to_string(t.hour) + "时" + to_string(t.minute) + "分";
    else if (t.hour != 0)
        utf8 += to_string(t.hour) + "时";
    return gui::gbk_from_utf8(utf8);
}

}  // namespace app

// The clock label's text for a local date and time: the date part, then the
// time part shortened from the right while its last field is 0, as GBK.
#pragma once

#include "gui/runtime.h"

#include <string>

namespace app {

// "Y年M月D日" followed by "h时m分s秒" when the second is not 0, else
// "h时m分" when the minute is not 0, else "h时" when the hour is not 0, else
// nothing (exactly midnight). Numbers have no leading zeros.
std::string clock_text(const gui::LocalTime& time);

}  // namespace app

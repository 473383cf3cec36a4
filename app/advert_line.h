// The advert line the marquee types out: 114 GBK bytes, made of the maker's
// studio line (60 bytes, ending in a blank), the contact number (11 bytes,
// "ddd ddd ddd") and 43 blanks. The blanks let the right-aligned line drift
// left before the cycle starts over.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace app {

inline constexpr std::size_t kAdvertLineLength = 114;

// The line with `contact_number` in its place; a number of another form
// aborts, since it would change the line's length.
std::string advert_line(std::string_view contact_number);

// The line with the contact number the build was configured with
// (SFX_CONTACT_NUMBER). Made once; it stays for the whole run.
const std::string& built_in_advert_line();

}  // namespace app

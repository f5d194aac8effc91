// Text from outside (batch lines, file and device names, the configuration file, environment
// values, a server's words) as it may be shown: no byte of it can drive the terminal.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `outside` with every control character shown as '?', as the screen shows it: bytes below
// 0x20 and 0x7F, the C1 controls U+0080-U+009F, and any byte 0x80-0x9F that is not part of a
// well-formed UTF-8 character. Well-formed UTF-8 (a file name in another script) is kept.
std::string shownText(std::string_view outside);

}  // namespace platform

// Texts as the classic program treats them: blanks are code 32 only, upper
// case changes only a..z.
#pragma once
#include <string>
#include <string_view>

namespace zorp {

std::string trim(std::string_view s);
std::string to_upper(std::string_view s);
// Outside text made safe to show: control characters (codes below 32 and
// 127) become '?', and a text longer than max_chars is cut to that many
// characters followed by "...".
std::string printable(std::string_view s, size_t max_chars);

}  // namespace zorp

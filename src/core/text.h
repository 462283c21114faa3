// Texts as the classic program treats them: blanks are code 32 only, upper
// case changes only a..z.
#pragma once
#include <string>
#include <string_view>

namespace zorp {

std::string trim(std::string_view s);
std::string to_upper(std::string_view s);

}  // namespace zorp

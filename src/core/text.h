// Texts as the classic program treats them: blanks are code 32 only, upper
// case changes only a..z.
#pragma once
#include <string>
#include <string_view>

namespace zorp {

// Which blanks trimming takes off.
enum class Blanks {
    Spaces,      // code 32 only: the classic files and screens
    Tabs,        // spaces and tabs: the fields of a CSV record
    Whitespace,  // also tab, CR, LF, FF and VT: the modern input files
};
// The text without the blanks before and after it.
std::string_view trimmed(std::string_view s, Blanks blanks = Blanks::Spaces);
// The same as a string, spaces only.
std::string trim(std::string_view s);
std::string to_upper(std::string_view s);

// Which bytes printable keeps besides the ASCII graphic ones and blank.
enum class HighBytes {
    Replace,  // bytes 127..255 become '?' too (the screen file, the start-up echo)
    Keep,     // only 0..31 and 127 go: UTF-8 names stay whole
};
// Outside text made safe to show: control characters (codes below 32 and
// 127) become '?', and a text longer than max_chars is cut to that many
// characters followed by "...".
std::string printable(std::string_view s, size_t max_chars = std::string_view::npos,
                      HighBytes high = HighBytes::Keep);
// The control bytes as '?' in place, from byte `from` on (a row being built).
void make_printable(std::string& s, size_t from = 0, HighBytes high = HighBytes::Keep);

}  // namespace zorp

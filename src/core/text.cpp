#include "core/text.h"

namespace zorp {

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

std::string to_upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

std::string printable(std::string_view s, size_t max_chars) {
    const bool cut = s.size() > max_chars;
    std::string r(cut ? s.substr(0, max_chars) : s);
    for (char& c : r)
        if ((unsigned char)c < 0x20 || c == 0x7f) c = '?';
    if (cut) r += "...";
    return r;
}

}  // namespace zorp

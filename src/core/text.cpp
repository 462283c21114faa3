/*
 * Trims, upper-cases and masks text byte by byte, with fixed character codes and no locale.
 */
#include "core/text.h"

namespace zorp {

// The result points into the caller's characters, so they must outlive it; a text of blanks alone
// comes back empty.
std::string_view trimmed(std::string_view s, Blanks blanks) {
    const auto blank = [blanks](char c) {
        if (c == ' ') return true;
        if (blanks == Blanks::Spaces) return false;
        if (c == '\t') return true;
        return blanks == Blanks::Whitespace && (c == '\r' || c == '\n' || c == '\f' || c == '\v');
    };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string trim(std::string_view s) { return std::string(trimmed(s)); }

std::string to_upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

void make_printable(std::string& s, size_t from, HighBytes high) {
    for (size_t i = from; i < s.size(); ++i) {
        // Where char is signed, bytes above 127 would be negative and count as control codes
        // without this cast.
        const auto u = static_cast<unsigned char>(s[i]);
        if (u < 32 || u == 127 || (u > 127 && high == HighBytes::Replace)) s[i] = '?';
    }
}

std::string printable(std::string_view s, size_t max_chars, HighBytes high) {
    // The dots come on top of the limit: "ABCDE" with max_chars 3 gives "ABC...", six characters.
    const bool cut = s.size() > max_chars;
    std::string r(cut ? s.substr(0, max_chars) : s);
    make_printable(r, 0, high);
    if (cut) r += "...";
    return r;
}

}  // namespace zorp

/*
 * Reads a whole decimal number, accepting it only when the parse consumes the entire text.
 */
#include "app/selection.h"

#include <charconv>

namespace zorp {

bool whole_of(const std::string& text, long long& out) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace zorp

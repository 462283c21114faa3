/*
 * Reads a typed line from left to right with a single index, taking one value for each kind asked
 * for and demanding a comma between values and nothing after the last. Text may be quoted or bare,
 * and numbers are checked against the range of their kind. A failure returns at once, so the
 * values filled in before it remain in the output and must not be used.
 */
#include "formats/answers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/numbers.h"

namespace zorp {

bool split_answer(std::string_view line, const ItemKind* kinds, size_t count,
                  std::vector<AskValue>& out) {
    // Items left blank keep these defaults: ",5" read as Text and Int16 gives an empty text and 5.
    out.assign(count, AskValue{});
    size_t i = 0;
    const auto skip_space = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
    };
    for (size_t item = 0; item < count; ++item) {
        skip_space();
        AskValue& v = out[item];
        if (kinds[item] == ItemKind::Text) {
            if (i < line.size() && line[i] == '"') {
                // Quotes let a text hold commas and outer blanks. Without a closing quote the text
                // runs to the end of the line, so an item expected after it fails for want of a
                // comma.
                const size_t close = line.find('"', i + 1);
                const size_t end = close == std::string_view::npos ? line.size() : close;
                v.text.assign(line.substr(i + 1, end - i - 1));
                i = close == std::string_view::npos ? line.size() : close + 1;
                while (i < line.size() && line[i] == ' ') ++i;
            } else {
                // A bare text ends at the next comma even when it is the last item, and its
                // trailing blanks are dropped.
                const size_t comma = line.find(',', i);
                const size_t end = comma == std::string_view::npos ? line.size() : comma;
                size_t e = end;
                while (e > i && line[e - 1] == ' ') --e;
                v.text.assign(line.substr(i, e - i));
                i = end;
            }
        } else {
            const size_t n = number_length(line.substr(i), true);
            if (n > 0) {
                bool overflow = false;
                const std::string_view tok = line.substr(i, n);
                double d = number_value(tok, overflow);
                if (overflow) return false;
                if (kinds[item] == ItemKind::Int16) {
                    d = round_half_even(d);
                    // The range is tested after rounding: 32767.4 becomes 32767 and fits, while
                    // 32767.6 becomes 32768 and is refused.
                    if (d < -32768 || d > 32767) return false;
                } else if (kinds[item] == ItemKind::Single) {
                    // strtof does not know the exponent letter D, and would read "1D3" as 1.
                    // Reading the text again, not converting d, rounds to float only once.
                    std::string t(tok);
                    for (char& c : t)
                        if (c == 'd' || c == 'D') c = 'e';
                    errno = 0;
                    const float f = std::strtof(t.c_str(), nullptr);
                    // ERANGE is also set for numbers too small for a float. Only an infinite
                    // result is refused, so 1e-60 passes as about 0 and 1e39 fails.
                    if (errno == ERANGE && std::isinf(f)) return false;
                    d = double(f);
                }
                v.number = d;
                i += n;
            }
            while (i < line.size() && line[i] == ' ') ++i;
        }
        // After an item: a comma before the next one, the end of the line after the last.
        if (item + 1 < count) {
            if (i >= line.size() || line[i] != ',') return false;
            ++i;
        } else if (i != line.size()) {
            // For a single Text item, Paris, France without quotes ends here, because the comma is
            // left over.
            return false;
        }
    }
    return true;
}

}  // namespace zorp

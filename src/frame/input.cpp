#include "frame/input.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "frame/output.h"
#include "platform/pc.h"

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

std::string key_text(const RawKey& k) {
    switch (k.kind) {
        case RawKey::None: return {};
        case RawKey::Extended: return std::string{'\0', char(k.code)};
        case RawKey::Char: break;
    }
    return to_upper(std::string(1, char(k.code)));
}

std::string wait_key(Pc& pc) {
    present(pc);
    return key_text(read_key(pc, true));
}

std::string read_line(Pc& pc, bool stay_on_line) {
    std::string line;
    for (;;) {
        present(pc);
        const RawKey k = read_key(pc, true);
        if (k.kind != RawKey::Char) continue;  // extended keys do not edit the line
        const char c = char(k.code);
        if (c == kEnter || c == '\n') break;
        if (c == kBackspace || c == 127) {
            if (!line.empty()) {
                line.pop_back();
                if (pc.text.pending_wrap) {
                    pc.text.pending_wrap = false;
                } else if (pc.text.col > 1) {
                    --pc.text.col;
                } else if (pc.text.row > 1) {
                    --pc.text.row;
                    pc.text.col = kCols;
                }
                put_char(pc, ' ');
                if (pc.text.pending_wrap) {
                    pc.text.pending_wrap = false;
                } else {
                    --pc.text.col;
                }
            }
            continue;
        }
        // Other control characters are not taken into the line: a code 26
        // would end the station file it is saved in.
        if (static_cast<unsigned char>(c) < 32 && c != kTab) continue;
        if (line.size() >= kMaxLine) {
            beep(pc);
            continue;
        }
        line += c;
        put_char(pc, c == kTab ? ' ' : c);
    }
    if (!stay_on_line) new_line(pc);
    present(pc);
    return line;
}

std::string read_line_upper(Pc& pc) { return to_upper(trim(read_line(pc))); }

double round_half_even(double v) { return std::nearbyint(v); }

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at the start of s (0 when none).
size_t number_length(std::string_view s, bool allow_exponent) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (allow_exponent && i < s.size() &&
        (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && is_digit(s[j])) {
            while (j < s.size() && is_digit(s[j])) ++j;
            i = j;
        }
    }
    return i;
}

// Converts the characters of a number (as found by number_length) to a double.
double parse_number(std::string_view s, bool& overflow) {
    std::string t(s);
    for (char& c : t)
        if (c == 'd' || c == 'D') c = 'e';
    errno = 0;
    const double v = std::strtod(t.c_str(), nullptr);
    overflow = (errno == ERANGE && std::isinf(v));
    return v;
}

}  // namespace

double leading_number(std::string_view s, bool allow_exponent) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    s.remove_prefix(i);
    const size_t n = number_length(s, allow_exponent);
    if (n == 0) return 0;
    bool overflow = false;
    const double v = parse_number(s.substr(0, n), overflow);
    return overflow ? 0 : v;
}

bool split_answer(std::string_view line, const ItemKind* kinds, size_t count,
                  std::vector<AskValue>& out) {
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
                const size_t close = line.find('"', i + 1);
                const size_t end = close == std::string_view::npos ? line.size() : close;
                v.text.assign(line.substr(i + 1, end - i - 1));
                i = close == std::string_view::npos ? line.size() : close + 1;
                while (i < line.size() && line[i] == ' ') ++i;
            } else {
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
                double d = parse_number(tok, overflow);
                if (overflow) return false;
                if (kinds[item] == ItemKind::Int16) {
                    d = round_half_even(d);
                    if (d < -32768 || d > 32767) return false;
                } else if (kinds[item] == ItemKind::Single) {
                    std::string t(tok);
                    for (char& c : t)
                        if (c == 'd' || c == 'D') c = 'e';
                    errno = 0;
                    const float f = std::strtof(t.c_str(), nullptr);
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
            return false;
        }
    }
    return true;
}

std::vector<AskValue> ask(Pc& pc, std::string_view prompt, AskForm form,
                          std::initializer_list<ItemKind> kinds, bool stay_on_line) {
    Output o = screen_output(pc);
    std::vector<AskValue> values;
    for (;;) {
        print_text(o, prompt);
        if (form == AskForm::Question) emit(o, "? ");
        const std::string line = read_line(pc, stay_on_line);
        if (split_answer(line, kinds.begin(), kinds.size(), values)) return values;
        if (stay_on_line) {
            // The question stays on its row (the bottom row of the map view,
            // which must not scroll): the message stands in front of it.
            const int row = pc.text.row;
            locate(pc, row, 1);
            put_text(pc, "Redo from start");
            put_text(pc, std::string(kCols - 1 - 15, ' '));
            locate(pc, row, 17);
            continue;
        }
        print_text(o, "Redo from start", Sep::Eol);
    }
}

std::string ask_text(Pc& pc, std::string_view prompt, AskForm form, bool stay_on_line) {
    return ask(pc, prompt, form, {ItemKind::Text}, stay_on_line)[0].text;
}

double ask_number(Pc& pc, std::string_view prompt, AskForm form, ItemKind kind) {
    return ask(pc, prompt, form, {kind})[0].number;
}

}  // namespace zorp

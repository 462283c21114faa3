/*
 * Writes texts and numbers to a screen or a byte stream and turns numbers into their printed form.
 * The print functions format a value and pass it to print_item, which starts a new line when the
 * item does not fit, emits it and applies the separator. Output carries the state between calls: a
 * stream's column and pending bytes live there, while a screen is asked for its cursor each time.
 * With a drain set, a stream needs flush_output after the last write, since end_line hands over
 * only large buffers. The format functions use no Output.
 */
#include "formats/text_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>


namespace zorp {

namespace {
constexpr int kZone = 14;
constexpr char kFormFeed = 12;
constexpr char kBell = 7;
}  // namespace

// The sink is held by pointer and not owned, so it must outlive the Output. The width keeps its
// default of 80, which the item, zone and tab rules read on a screen too.
Output screen_output(TextSink& sink) {
    Output o;
    o.kind = Output::Kind::Screen;
    o.sink = &sink;
    return o;
}

Output stream_output(int width) {
    Output o;
    o.kind = Output::Kind::Stream;
    o.width = width;
    return o;
}

int output_column(const Output& o) {
    return o.kind == Output::Kind::Screen ? o.sink->sink_column() : o.column;
}

void end_line(Output& o) {
    if (o.kind == Output::Kind::Screen) {
        o.sink->sink_new_line();
    } else {
        o.buffer += "\r\n";
        o.column = 1;
        // Only end_line tests the size; the line breaks that emit adds while wrapping do not, so
        // the buffer can grow past 8192 bytes. The callback has to clear the buffer, or the same
        // bytes would be handed over again.
        if (o.drain && o.buffer.size() >= 8192) o.drain(o.drain_ctx, o.buffer);
    }
}

void emit(Output& o, std::string_view s) {
    if (o.kind == Output::Kind::Screen) {
        for (char ch : s) {
            if (ch == kFormFeed) {
                o.sink->sink_form_feed();
            } else if (ch == kBell) {
                o.sink->sink_bell();
            } else {
                o.sink->sink_put(ch);
            }
        }
        return;
    }
    for (char ch : s) {
        if (ch == kFormFeed) {
            o.buffer += ch;
            o.column = 1;
            continue;
        }
        if (ch == kBell) {
            o.buffer += ch;
            continue;
        }
        // The break waits for the next character: after 80 characters on a line of 80 the column
        // is 81 and nothing more is written. An end_line at that point ends the full line without
        // adding an empty one.
        if (o.column > o.width) {  // the line is full: the character starts a new one
            o.buffer += "\r\n";
            o.column = 1;
        }
        o.buffer += ch;
        ++o.column;
    }
}

void apply_sep(Output& o, Sep sep) {
    if (sep == Sep::Eol) {
        end_line(o);
    } else if (sep == Sep::Zone) {
        const int c = output_column(o);
        // Zones start at columns 1, 15, 29 and so on. From column 5 the blanks are 14 - 4 = 10,
        // which leads to 15; from column 15 itself they are 14, a whole zone.
        const int blanks = kZone - (c - 1) % kZone;
        // The next zone must fit whole. With width 80 the zone at 57 is the last, as it ends at
        // 70; the one at 71 would end at 84, so the line ends instead.
        if (c + blanks + kZone - 1 <= o.width) {
            emit(o, std::string(size_t(blanks), ' '));
        } else {
            end_line(o);
        }
    }
}

void flush_output(Output& o) {
    if (o.kind == Output::Kind::Stream && o.drain && !o.buffer.empty()) o.drain(o.drain_ctx, o.buffer);
    if (o.kind == Output::Kind::Screen) o.sink->sink_flush();
}

namespace {
// An item that does not fit in the rest of the line starts a new line first.
void print_item(Output& o, std::string_view item, Sep sep) {
    const int c = output_column(o);
    // At column 75 of 80 six positions are left, so an item of six characters stays and one of
    // seven moves down. At column 1 a new line would gain nothing: a longer item is written there
    // and wraps.
    if (c != 1 && int(item.size()) > o.width - c + 1) end_line(o);
    emit(o, item);
    apply_sep(o, sep);
}
}  // namespace

void print_text(Output& o, std::string_view text, Sep sep) { print_item(o, text, sep); }
void print_int(Output& o, long value, Sep sep) { print_item(o, free_format_int(value), sep); }
void print_single(Output& o, float value, Sep sep) { print_item(o, free_format_single(value), sep); }
void print_double(Output& o, double value, Sep sep) { print_item(o, free_format_double(value), sep); }

void tab_to(Output& o, int column) {
    // A column past the width wraps around: with width 80, column 85 gives target 4, which is
    // column 5. A target left of the cursor is reached on the next line.
    const int target = (column - 1) % o.width;  // counted from 0
    int cur = output_column(o) - 1;
    if (cur > target) {
        end_line(o);
        cur = 0;
    }
    if (target > cur) emit(o, std::string(size_t(target - cur), ' '));
}

void print_formatted(Output& o, std::string_view picture, std::initializer_list<double> values) {
    // The text skips the fit test of print_item, so a long one is broken wherever the line becomes
    // full.
    emit(o, format_picture(picture, values.begin(), values.size()));
}

// ---- Free format ------------------------------------------------------------

std::string free_format_int(long value) {
    char buf[32];
    // Negating as unsigned keeps the smallest long right, whose magnitude does not fit in a long.
    const int n = std::snprintf(buf, sizeof buf, "%c%lu ", value < 0 ? '-' : ' ',
                                value < 0 ? 0ul - (unsigned long)value : (unsigned long)value);
    return std::string(buf, size_t(n));
}

namespace {

// Decimal digits of |v| rounded half away from zero to p significant digits,
// trailing zeros dropped; `exp10` is the exponent of the first digit.
void significant_digits(double v, int p, std::string& digits, int& exp10) {
    char buf[128];
    // Far more digits than needed, so that the exact binary value decides the rounding.
    std::snprintf(buf, sizeof buf, "%.*e", p + 40, std::fabs(v));
    // buf: d.ddddd...e[+-]xx
    const char* e = std::strchr(buf, 'e');
    exp10 = std::atoi(e + 1);
    std::string all;
    all += buf[0];
    all.append(buf + 2, size_t(e - (buf + 2)));
    digits.assign(all, 0, size_t(p));
    // The first dropped digit alone decides: 1234566.5 with p = 7 has a 5 there and gives 1234567,
    // where rounding to even would give 1234566.
    if (all[size_t(p)] >= '5') {
        int i = p - 1;
        while (i >= 0 && digits[size_t(i)] == '9') digits[size_t(i--)] = '0';
        // All kept digits were 9: 9.9999999 with p = 7 leaves seven zeros, so a 1 goes in front,
        // the last zero is dropped and the exponent rises to 1.
        if (i < 0) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exp10;
        } else {
            ++digits[size_t(i)];
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

std::string free_format_real(double v, int p, char exp_letter) {
    if (std::isnan(v)) return " NaN ";
    if (std::isinf(v)) return v < 0 ? "-Inf " : " Inf ";
    std::string out(1, v < 0 ? '-' : ' ');
    if (v == 0) return " 0 ";
    std::string d;
    int e10 = 0;
    significant_digits(v, p, d, e10);
    const int k = int(d.size());
    const int m = e10 - (k - 1);  // value = d x 10^m
    // Plain digits serve while neither the shift nor the count of digits before the point exceeds
    // p. With p = 7, 1000000 has k + m = 7 and is written out; 10000000 has 8 and becomes 1E+07.
    if (std::abs(m) <= p && k + m <= p) {
        if (m >= 0) {
            out += d;
            out.append(size_t(m), '0');
        } else if (k + m >= 1) {
            out.append(d, 0, size_t(k + m));
            out += '.';
            out.append(d, size_t(k + m), std::string::npos);
        } else {
            // No zero stands before the point: 0.001234 has k = 4 and m = -6, so two zeros follow
            // the point and the result is .001234.
            out += '.';
            out.append(size_t(-(k + m)), '0');
            out += d;
        }
    } else {
        out += d[0];
        if (k > 1) {
            out += '.';
            out.append(d, 1, std::string::npos);
        }
        const int x = m + k - 1;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%c%c%02d", exp_letter, x < 0 ? '-' : '+', std::abs(x));
        out += buf;
    }
    out += ' ';
    return out;
}

}  // namespace

std::string free_format_single(float value) { return free_format_real(double(value), 7, 'E'); }
std::string free_format_double(double value) { return free_format_real(value, 16, 'D'); }

// ---- Picture formats --------------------------------------------------------

namespace {

// Number of binary digits after the point in |v| (v finite, non-zero).
int fraction_bits(double v) {
    int exp = 0;
    const double m = std::frexp(std::fabs(v), &exp);
    // A double has at most 53 significant bits, so mant is a whole number with nothing cut. For
    // 0.375, m is 0.75, exp is -1 and mant is 3 x 2^51, which gives 53 - 51 + 1 = 3 binary digits.
    const auto mant = static_cast<uint64_t>(std::ldexp(m, 53));
    const int tz = __builtin_ctzll(mant);
    const int bits = 53 - tz - exp;
    return bits > 0 ? bits : 0;
}

// |v| rounded half away from zero to `decimals` places: integer digits
// (empty when zero) and exactly `decimals` fraction digits.
void fixed_digits(double v, int decimals, std::string& int_part, std::string& frac_part) {
    const double a = std::fabs(v);
    char buf[400];
    char* end;
    // A tie at `decimals` places needs an exact value with decimals + 1 places.
    if (a != 0 && fraction_bits(a) <= decimals + 1) {
        // A value with n binary digits after the point has n decimal places, so this text is
        // exact. For 2.5 and no decimals it is 2.5, the 5 rounds up and the result is 3; to_chars
        // alone would give the even 2.
        end = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals + 1).ptr;
        // Exact: round the last digit half away from zero by hand.
        const bool up = end[-1] >= '5';
        --end;  // drop the extra digit
        if (decimals == 0) --end;  // and the point
        std::string s(buf, end);
        if (up) {
            int i = int(s.size()) - 1;
            for (; i >= 0; --i) {
                if (s[size_t(i)] == '.') continue;
                if (s[size_t(i)] == '9') {
                    s[size_t(i)] = '0';
                } else {
                    ++s[size_t(i)];
                    break;
                }
            }
            // The carry ran off the front: 9.5 with no decimals has become 0 here and needs the 1
            // to make 10.
            if (i < 0) s.insert(s.begin(), '1');
        }
        std::memcpy(buf, s.data(), s.size());
        end = buf + s.size();
    } else {
        end = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals).ptr;
    }
    std::string_view s(buf, size_t(end - buf));
    const size_t point = s.find('.');
    std::string_view ip = point == std::string_view::npos ? s : s.substr(0, point);
    frac_part.assign(point == std::string_view::npos ? std::string_view{} : s.substr(point + 1));
    while (ip.size() > 0 && ip.front() == '0') ip.remove_prefix(1);
    int_part.assign(ip);
}

void format_field(std::string& out, double v, bool plus, int n_int, int n_dec, bool has_point) {
    const int width = (plus ? 1 : 0) + n_int + (has_point ? 1 + n_dec : 0);
    if (!std::isfinite(v)) {
        out += '%';
        out.append(size_t(width), '#');
        return;
    }
    const bool neg = v < 0;
    std::string ip, fp;
    fixed_digits(v, n_dec, ip, fp);
    const std::string sign = plus ? (neg ? "-" : "+") : (neg ? "-" : "");
    // Without a plus in the picture the minus sign uses up a digit position: -5 fits in ## but -12
    // becomes %-12.
    const int room = n_int - ((!plus && neg) ? 1 : 0);  // positions for integer digits
    std::string body;
    if (int(ip.size()) > room) {  // does not fit: "%" and the whole number
        out += '%';
        out += sign;
        out += ip;
        if (has_point) {
            out += '.';
            out += fp;
        }
        return;
    }
    body = sign;
    if (ip.empty()) {
        // The zero is written only where a position is free: in #.## the value 0.5 gives 0.50,
        // while -0.5 needs that position for its sign and gives -.50.
        if (room >= 1) body += '0';
    } else {
        body += ip;
    }
    if (has_point) {
        body += '.';
        body += fp;
    }
    if (int(body.size()) < width) out.append(size_t(width) - body.size(), ' ');
    out += body;
}

}  // namespace

std::string format_picture(std::string_view pic, const double* values, size_t count) {
    std::string out;
    out.reserve(pic.size() + 8);
    size_t next = 0;
    size_t i = 0;
    while (i < pic.size()) {
        const char c = pic[i];
        const auto is_hash = [&](size_t j) { return j < pic.size() && pic[j] == '#'; };
        // A point or plus opens a field only when hashes follow; otherwise it is plain text, like
        // the full stop after the field in "##.".
        const bool starts_field =
            c == '#' || (c == '.' && is_hash(i + 1)) ||
            (c == '+' && (is_hash(i + 1) || (i + 2 < pic.size() && pic[i + 1] == '.' && is_hash(i + 2))));
        if (!starts_field) {
            out += c;
            ++i;
            continue;
        }
        bool plus = false;
        if (c == '+') {
            plus = true;
            ++i;
        }
        int n_int = 0, n_dec = 0;
        bool has_point = false;
        while (is_hash(i)) {
            ++n_int;
            ++i;
        }
        if (i < pic.size() && pic[i] == '.' && is_hash(i + 1)) {
            has_point = true;
            ++i;
            while (is_hash(i)) {
                ++n_dec;
                ++i;
            }
        }
        // The text up to this field is kept and the rest of the picture dropped: "A ## B ##" with
        // the single value 5 gives "A  5 B ".
        if (next >= count) break;  // no value left for this field
        format_field(out, values[next++], plus, n_int, n_dec, has_point);
    }
    return out;
}

}  // namespace zorp

/*
 * Writes rows of typed cells as CSV, as a JSON array or as an aligned text table. The calls run
 * begin, then rows, then end; CSV and JSON rows go straight out, while text rows wait in pending_
 * until end_block, because the column widths must be known first. format_piece changes nothing in
 * the writer, so rows can be formatted apart and handed to add_pieces in the order wanted. The
 * writer keeps what spans rows: whether a JSON comma is due, the widths, and whether the text
 * header is out.
 */
#include "formats/table_writer.h"

#include <algorithm>
#include <cstring>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/text.h"
#include "formats/csv.h"

namespace zorp {

namespace {

// Pieces of text rows: each cell ends with a unit separator, each row with a
// record separator (neither is left in a cell: control characters show as '?').
constexpr char kCellEnd = '\x1f';
// add_pieces finds cells and rows by these two marks alone, so text must pass through
// make_printable before they are added.
constexpr char kRowEnd = '\x1e';
constexpr std::string_view kMissingText = "-";

void append_integer(std::string& out, int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The shortest decimal that reads back as `v`, laid out as the JSON library
// the program reads with writes doubles: plain digits from 1e-4 up to 1e15
// (with ".0" for a whole number), otherwise d.ddde+XX.
void append_json_double(std::string& out, double v) {
    if (v == 0) {
        out += std::signbit(v) ? "-0.0" : "0.0";
        return;
    }
    char sci[40];
    const auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    std::string_view s(sci, size_t(r.ptr - sci));
    if (s.front() == '-') {
        out += '-';
        s.remove_prefix(1);
    }
    const size_t e = s.find('e');
    int exp10 = 0;
    // from_chars takes a minus sign but no plus, so a '+' is stepped over.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exp10);
    char digits[24];
    int k = 0;
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.') digits[k++] = s[i];
    // For 1234.5 the scientific form is 1.2345e+03: the digits are 12345, k is 5 and n is 4, so
    // the point goes after the fourth digit.
    const int n = exp10 + 1;  // v = 0.digits x 10^n
    constexpr int kMaxExp = 15, kMinExp = -4;
    // All digits lie before the point and zeros fill the gap: 1500 has digits 15 and n = 4, giving
    // "15", "00" and ".0".
    if (k <= n && n <= kMaxExp) {
        out.append(digits, size_t(k));
        out.append(size_t(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= kMaxExp) {
        out.append(digits, size_t(n));
        out += '.';
        out.append(digits + n, size_t(k - n));
    } else if (kMinExp < n && n <= 0) {
        // 0.00012 has n = -3, so three zeros come between the point and 12. 0.00001 has n = -4 and
        // takes the exponent form instead, "1e-05".
        out += "0.";
        out.append(size_t(-n), '0');
        out.append(digits, size_t(k));
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits + 1, size_t(k - 1));
        }
        const int x = n - 1;
        out += 'e';
        out += x < 0 ? '-' : '+';
        const int a = std::abs(x);
        if (a < 10) out += '0';
        append_integer(out, a);
    }
}

// The number as shown with `decimals` places, as a JSON number.
void append_json_number(std::string& out, double v, int decimals) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // The rounded text is read back, so JSON carries the same value as the other formats but in
    // its shortest form: 2.34567 with 2 decimals gives 2.35, and 3 gives 3.0 rather than 3.00.
    double shown = 0;
    std::from_chars(buf, r.ptr, shown);
    append_json_double(out, shown == 0 ? 0.0 : shown);  // no -0
}

// Length of the UTF-8 sequence at s[i], or 0 when it is not one.
size_t utf8_length(std::string_view s, size_t i) {
    // Past the end this yields 0, which is not a continuation byte, so a sequence cut off by the
    // end of the text is refused without reading beyond it.
    const auto byte = [&](size_t k) { return i + k < s.size() ? (unsigned char)s[i + k] : 0u; };
    const auto cont = [&](size_t k) { return (byte(k) & 0xC0) == 0x80; };
    const unsigned c = byte(0);
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // The second byte has narrower limits after E0, to refuse overlong forms, and after ED, to
        // refuse surrogates. Below, F0 and F4 likewise shut out overlong forms and code points
        // above U+10FFFF.
        const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return byte(1) >= lo && byte(1) <= hi && cont(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return byte(1) >= lo && byte(1) <= hi && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

}  // namespace

namespace {

// append_fixed's digits for most numbers, written at p: the end, or nullptr
// for the others. Scaled by 10^decimals in one rounding and rounded to the
// nearest whole: the halves between wholes are doubles themselves below
// 2^31, so the scaled value never lands on the other side of one than the
// exact product, and the digits are the correctly rounded decimal's. The
// values at or near a half (and the large ones) are left to to_chars.
char* fast_fixed_to(char* p, double value, int decimals) {
    static constexpr double kScale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    if (!(decimals >= 0 && decimals <= 6)) return nullptr;
    const double scaled = std::fabs(value) * kScale[decimals];
    const double whole = std::floor(scaled);
    // Written as a negated test so that NaN, which fails every comparison, also returns nullptr.
    // 2.345 with 2 decimals scales to about 234.5 and is left to to_chars; 1.23456 scales to
    // 123.456 and goes on with n = 123.
    if (!(scaled < 2147483648.0 && std::fabs(scaled - whole - 0.5) > 1e-5)) return nullptr;
    const int64_t n = int64_t(whole) + (scaled - whole > 0.5 ? 1 : 0);
    char buf[32];
    int k = sizeof buf;
    int64_t v = n;
    // Digits are written from the right, and exactly decimals of them, which keeps the zeros after
    // the point: 0.05 with 2 decimals has n = 5 and yields '5', '0', the point, then '0' from the
    // loop below.
    for (int i = 0; i < decimals; ++i, v /= 10) buf[--k] = char('0' + v % 10);
    if (decimals > 0) buf[--k] = '.';
    do {
        buf[--k] = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (value < 0 && n != 0) buf[--k] = '-';  // no "-0.00"
    const size_t len = sizeof buf - size_t(k);
    std::memcpy(p, buf + k, len);
    return p + len;
}

}  // namespace

// Appends nothing for an infinity or NaN, which leaves an empty CSV field or text cell.
void append_fixed(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) return;
    {
        char buf[32];
        if (char* end = fast_fixed_to(buf, value, decimals)) {
            out.append(buf, end);
            return;
        }
    }
    // (The others: to_chars rounds the exact binary value, to the even
    // digit at a true tie.)
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string_view text(buf, size_t(r.ptr - buf));
    // A value that rounds to zero keeps its sign in to_chars: -0.5 with 0 decimals comes out as
    // "-0" and is shown as "0".
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string_view::npos)
        text.remove_prefix(1);  // no "-0.00"
    out += text;
}

// Ordinary bytes and valid UTF-8 are not copied one by one: the run since plain is flushed when a
// byte needs replacing, and a new run starts after it. For a, line feed, b the output is a, the
// two-character escape, then b.
void append_json_string(std::string& out, std::string_view t) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    size_t plain = 0;  // start of the run of bytes copied as they are
    const auto flush = [&](size_t i) { out.append(t.data() + plain, i - plain); };
    for (size_t i = 0; i < t.size();) {
        const unsigned char c = (unsigned char)t[i];
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const size_t n = utf8_length(t, i);
            if (n) {
                i += n;
                continue;
            }
            flush(i);
            // U+FFFD stands in for one bad byte; the scan resumes at the next byte, so valid text
            // right after it survives.
            out += "\xEF\xBF\xBD";
            plain = ++i;
            continue;
        }
        flush(i);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
        }
        plain = ++i;
    }
    flush(t.size());
    out += '"';
}

TableWriter::TableWriter(TableFormat format, std::vector<TableColumn> columns)
    : format_(format), columns_(std::move(columns)) {
    for (const TableColumn& c : columns_) {
        std::string key;
        append_json_string(key, c.name);
        // Escaped once here, with quotes and colon, so json_object can append the key as it is for
        // each row.
        json_keys_.push_back(key + ':');
    }
}

void TableWriter::begin(std::string& out) {
    if (format_ == TableFormat::Csv) {
        for (size_t i = 0; i < columns_.size(); ++i) {
            if (i) out += ',';
            append_csv_field(out, columns_[i].name);
        }
        out += '\n';
    } else if (format_ == TableFormat::Json) {
        out += '[';
    } else {
        // Text output writes nothing yet: the header needs the widths of the first block. Starting
        // from the name lengths keeps a column at least as wide as its heading. add_pieces indexes
        // widths_, so begin must come first.
        widths_.resize(columns_.size());
        for (size_t i = 0; i < columns_.size(); ++i) widths_[i] = columns_[i].name.size();
    }
}

void TableWriter::csv_row(std::string& out, const Cell* cells) const {
    // Most rows are written in place on the stack and appended at once; a
    // row that may not fit, or a number the short way cannot write, goes
    // field by field.
    constexpr size_t kRoom = 1024;
    // An upper limit for the row's length: a byte per column for the comma or line end, and for
    // text twice its size plus 2, the case of nothing but quotes inside a quoted field. The 32
    // covers an integer (at most 20 characters) and what fast_fixed_to writes. The writes below do
    // not check the room themselves, so a new kind of cell must fit this sum.
    size_t bound = columns_.size() + 1;
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Cell& c = cells[i];
        bound += c.is == Cell::Is::Text ? 2 * c.text.size() + 2 : 32;
    }
    if (bound <= kRoom) {
        char row[kRoom];
        char* p = row;
        bool short_way = true;
        for (size_t i = 0; i < columns_.size() && short_way; ++i) {
            if (i) *p++ = ',';
            const Cell& c = cells[i];
            switch (c.is) {
                case Cell::Is::Missing: break;
                case Cell::Is::Text:
                    // The plain mark skips quoting here and escaping in json_object, so whoever
                    // sets it must know that the text needs neither.
                    if (c.plain) {
                        std::memcpy(p, c.text.data(), c.text.size());
                        p += c.text.size();
                    } else {
                        p = csv_field_to(p, c.text);
                    }
                    break;
                case Cell::Is::Integer: p = std::to_chars(p, row + kRoom, c.integer).ptr; break;
                case Cell::Is::Number:
                    if (std::isfinite(c.number)) {
                        char* end = fast_fixed_to(p, c.number, columns_[i].decimals);
                        if (end) {
                            p = end;
                        } else {
                            // Nothing has been appended to out yet, so the partial row is dropped
                            // and the loop below writes it afresh from the first field.
                            short_way = false;
                        }
                    }
                    break;
                case Cell::Is::Flag: {
                    const std::string_view f = c.integer ? "true" : "false";
                    std::memcpy(p, f.data(), f.size());
                    p += f.size();
                    break;
                }
            }
        }
        if (short_way) {
            *p++ = '\n';
            out.append(row, p);
            return;
        }
    }
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (i) out += ',';
        const Cell& c = cells[i];
        switch (c.is) {
            case Cell::Is::Missing: break;
            case Cell::Is::Text: append_csv_field(out, c.text); break;
            case Cell::Is::Integer: append_integer(out, c.integer); break;
            case Cell::Is::Number: append_fixed(out, c.number, columns_[i].decimals); break;
            case Cell::Is::Flag: out += c.integer ? "true" : "false"; break;
        }
    }
    out += '\n';
}

void TableWriter::json_object(std::string& out, const Cell* cells) const {
    out += '{';
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (i) out += ',';
        out += json_keys_[i];
        const Cell& c = cells[i];
        switch (c.is) {
            // The key stays with a null value, so the objects all have the same keys; a number
            // that is not finite gets null too, since JSON has no form for it.
            case Cell::Is::Missing: out += "null"; break;
            case Cell::Is::Text:
                if (c.plain) {
                    out += '"';
                    out += c.text;
                    out += '"';
                } else {
                    append_json_string(out, c.text);
                }
                break;
            case Cell::Is::Integer: append_integer(out, c.integer); break;
            case Cell::Is::Number:
                if (std::isfinite(c.number)) {
                    append_json_number(out, c.number, columns_[i].decimals);
                } else {
                    out += "null";
                }
                break;
            case Cell::Is::Flag: out += c.integer ? "true" : "false"; break;
        }
    }
    out += '}';
}

void TableWriter::format_piece(std::string& pieces, const Cell* cells) const {
    if (format_ == TableFormat::Csv) {
        csv_row(pieces, cells);
    } else if (format_ == TableFormat::Json) {
        json_object(pieces, cells);
        pieces += '\n';  // a JSON text holds no raw line end
    } else {
        for (size_t i = 0; i < columns_.size(); ++i) {
            const Cell& c = cells[i];
            const size_t from = pieces.size();
            switch (c.is) {
                case Cell::Is::Missing: break;
                case Cell::Is::Text:
                    pieces += c.text;
                    // Starts at from, because the separators of the cells before it are control
                    // characters too and must stay as they are.
                    make_printable(pieces, from);
                    break;
                case Cell::Is::Integer: append_integer(pieces, c.integer); break;
                case Cell::Is::Number: append_fixed(pieces, c.number, columns_[i].decimals); break;
                case Cell::Is::Flag: pieces += c.integer ? "true" : "false"; break;
            }
            pieces += kCellEnd;
        }
        pieces += kRowEnd;
    }
}

void TableWriter::row(std::string& out, const Cell* cells) {
    if (format_ == TableFormat::Csv) {
        csv_row(out, cells);
    } else if (format_ == TableFormat::Json) {
        out += first_row_ ? "\n  " : ",\n  ";
        first_row_ = false;
        json_object(out, cells);
    } else {
        // Nothing reaches out for text here; the row is held until end_block or end.
        format_piece(pending_, cells);
    }
}

void TableWriter::end_block(std::string& out) {
    if (format_ != TableFormat::Text) return;
    add_pieces(out, pending_);
    pending_.clear();
}

void TableWriter::text_line(std::string& out, const std::vector<std::string_view>& cells, bool row) const {
    for (size_t i = 0; i < cells.size(); ++i) {
        // An empty cell in a data row shows as "-"; the header and the rule pass row as false and
        // keep theirs empty.
        const std::string_view c = cells[i].empty() && row ? kMissingText : cells[i];
        // The test guards the unsigned subtraction, which would wrap to a huge padding if the text
        // were wider than its column.
        const size_t pad = widths_[i] > c.size() ? widths_[i] - c.size() : 0;
        const bool right = columns_[i].kind != CellKind::Text;
        if (i) out += "  ";
        if (right) out.append(pad, ' ');
        out += c;
        // A text column at the end of the line gets no padding, so it leaves no trailing blanks.
        if (!right && i + 1 < cells.size()) out.append(pad, ' ');
    }
    out += '\n';
}

// Takes the output of format_piece from a writer of the same format and columns. It must be whole
// rows: a JSON or text row without its closing mark is not written.
void TableWriter::add_pieces(std::string& out, std::string_view pieces) {
    if (format_ == TableFormat::Csv) {
        out += pieces;
        return;
    }
    if (format_ == TableFormat::Json) {
        for (size_t from = 0, at; (at = pieces.find('\n', from)) != std::string_view::npos; from = at + 1) {
            out += first_row_ ? "\n  " : ",\n  ";
            first_row_ = false;
            out.append(pieces.data() + from, at - from);
        }
        return;
    }
    // Text: the widths of this block's rows first, then the header (once) and the rows.
    const size_t n = columns_.size();
    std::vector<std::string_view> cells;
    cells.reserve(n);
    const auto each_row = [&](auto&& f) {
        size_t from = 0;
        for (size_t end; (end = pieces.find(kRowEnd, from)) != std::string_view::npos; from = end + 1) {
            cells.clear();
            // The search for a cell's end may run on into the next row or give npos; neither is
            // below end, so the loop stops at the row's own mark. The cells are views into pieces,
            // and the vector is reused from row to row.
            for (size_t c = from, at; (at = pieces.find(kCellEnd, c)) < end && cells.size() < n; c = at + 1)
                cells.push_back(pieces.substr(c, at - c));
            f();
        }
    };
    each_row([&] {
        // Widths grow and never shrink. A wider cell in a later block widens the rows from that
        // block on, while the header already written keeps the first block's widths.
        for (size_t i = 0; i < cells.size(); ++i) widths_[i] = std::max(widths_[i], cells[i].size());
    });
    if (!header_done_) {
        std::vector<std::string_view> names;
        for (const TableColumn& c : columns_) names.push_back(c.name);
        text_line(out, names, false);
        std::vector<std::string> rule;
        for (size_t w : widths_) rule.push_back(std::string(w, '-'));
        text_line(out, std::vector<std::string_view>(rule.begin(), rule.end()), false);
        header_done_ = true;
    }
    each_row([&] { text_line(out, cells, true); });
}

void TableWriter::end(std::string& out) {
    if (format_ == TableFormat::Text) {
        // Also writes the header and rule when there were no rows, as end_block passes on an empty
        // pending_.
        end_block(out);
        if (!header_done_) add_pieces(out, {});
    } else if (format_ == TableFormat::Json) {
        // Without rows the bracket closes at once and gives "[]"; otherwise it goes on a line of
        // its own after the last object.
        out += first_row_ ? "]\n" : "\n]\n";
    }
}

}  // namespace zorp

// Tables of rows as text, CSV or JSON, written from one description of the
// columns, with one rounding rule for the numbers.
//
// A number is written with its column's decimals, rounded from its exact
// binary value (a tie, which only a value with few binary digits can be,
// goes to the even digit, as printf's "%.*f" does); JSON carries the number
// that text shows (the double nearest to it, in its shortest form). A
// number that is not finite, and a missing value, are an empty CSV field,
// "-" in the text table and null in JSON.
//
// Text: columns aligned by the widths of the rows so far (the header is
// written with the first block), texts to the left, numbers to the right;
// control characters of a text show as '?'. CSV: RFC 4180, a header line,
// a field quoted when it holds a comma, a quote or a line end. JSON: an
// array of objects, one a line, keys the column names; texts that are not
// UTF-8 have each bad byte replaced by U+FFFD.
//
// The writer appends to a std::string the caller owns and drains; every
// call leaves whole rows there, so a buffer cut after any call holds no
// partial row.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorp {

enum class TableFormat { Text, Csv, Json };

enum class CellKind : uint8_t { Text, Integer, Number, Flag };  // Flag: true or false

struct TableColumn {
    std::string name;
    CellKind kind = CellKind::Text;
    int decimals = 0;  // for numbers
};

// One value of a row, as the column's kind gives it.
struct Cell {
    enum class Is : uint8_t { Missing, Text, Integer, Number, Flag };
    Is is = Is::Missing;
    std::string_view text;
    int64_t integer = 0;
    double number = 0;
    // Text of printable ASCII with no comma, quote or backslash (a time, a
    // fixed word): every format writes it as it is, with no scan.
    bool plain = false;

    static Cell missing() { return {}; }
    static Cell of(std::string_view t) { return {Is::Text, t, 0, 0}; }
    static Cell of_plain(std::string_view t) { return {Is::Text, t, 0, 0, true}; }
    static Cell whole(int64_t v) { return {Is::Integer, {}, v, 0}; }
    static Cell num(double v) { return {Is::Number, {}, 0, v}; }
    static Cell flag(bool v) { return {Is::Flag, {}, v ? 1 : 0, 0}; }
    // A number when `has`, else missing.
    static Cell num_if(bool has, double v) { return has ? num(v) : missing(); }
};

// The one rounding rule: `value` with `decimals` places (0 to 17), no "-0".
// Appends nothing for a value that is not finite.
void append_fixed(std::string& out, double value, int decimals);

// A JSON string for `text` (quotes, escapes, U+FFFD for bytes that are not UTF-8).
void append_json_string(std::string& out, std::string_view text);

class TableWriter {
public:
    TableWriter(TableFormat format, std::vector<TableColumn> columns);

    TableFormat format() const { return format_; }
    size_t columns() const { return columns_.size(); }

    // CSV: the header line; JSON: the opening bracket; text: nothing yet.
    void begin(std::string& out);
    // A row of columns() cells. CSV and JSON rows go to `out` at once; text
    // rows wait for end_block, which aligns them.
    void row(std::string& out, const Cell* cells);
    void end_block(std::string& out);
    // JSON: the closing bracket; text: the header when no block came.
    void end(std::string& out);

    // Rows formatted apart (on other threads): format_piece appends one row
    // to a block of pieces (const: safe beside other calls of it), and
    // add_pieces writes such a block as end_block would.
    void format_piece(std::string& pieces, const Cell* cells) const;
    void add_pieces(std::string& out, std::string_view pieces);

private:
    void csv_row(std::string& out, const Cell* cells) const;
    void json_object(std::string& out, const Cell* cells) const;
    void text_line(std::string& out, const std::vector<std::string_view>& cells, bool row) const;

    TableFormat format_;
    std::vector<TableColumn> columns_;
    std::vector<std::string> json_keys_;  // "\"name\":" for each column
    std::vector<size_t> widths_;
    std::string pending_;  // text rows of the block so far, as pieces
    bool first_row_ = true;
    bool header_done_ = false;
};

}  // namespace zorp

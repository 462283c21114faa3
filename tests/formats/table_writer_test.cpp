/*
 * Checks a writer that turns rows of typed cells into text, CSV or JSON, together with the helpers
 * that format its numbers and strings. Small helpers build a table with one text, one integer and
 * one number column, so most tests just compare the resulting bytes. Output is appended to a
 * string in a set order: begin, rows, end_block, end; pieces formatted apart take the place of
 * rows and end_block. Where possible the expected value comes from an independent source, such as
 * std::to_chars, nlohmann::json or the CSV reader.
 */
#include "formats/table_writer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "formats/csv.h"

namespace zorp {
namespace {

// append_fixed adds to the end of a string, so this wrapper starts from an empty one.
std::string fixed(double v, int decimals) {
    std::string s;
    append_fixed(s, v, decimals);
    return s;
}

// The digits of a decimal number's mantissa, without leading and trailing zeros.
std::string significant_digits(const std::string& number) {
    // Makes numbers comparable whatever their layout: "360.0" and "3.6e+02" both give "36". The
    // exponent is cut off first so that its digits are not counted; without an 'e', find gives
    // npos and the whole number is kept.
    std::string d;
    for (char ch : number.substr(0, number.find('e')))
        if (ch >= '0' && ch <= '9') d += ch;
    // If there are zeros only, the search gives npos and min turns that into the full length, so
    // the result is empty.
    d.erase(0, std::min(d.find_first_not_of('0'), d.size()));
    while (!d.empty() && d.back() == '0') d.pop_back();
    return d;
}

// One column of each kind: a text, an integer and a number with `decimals`.
TableWriter writer(TableFormat f, int decimals = 2) {
    return TableWriter(f, {{"name", CellKind::Text}, {"id", CellKind::Integer}, {"value", CellKind::Number, decimals}});
}

// Writes the rows as a single block. row() gets a bare pointer with no length, so each inner
// vector must hold three cells in column order.
std::string table(TableFormat f, const std::vector<std::vector<Cell>>& rows, int decimals = 2) {
    TableWriter w = writer(f, decimals);
    std::string out;
    w.begin(out);
    for (const std::vector<Cell>& r : rows) w.row(out, r.data());
    w.end_block(out);
    w.end(out);
    return out;
}

// Every number of decimals the tables use, over values of all sizes and
// the neighbours of halves: the digits are to_chars' (the correctly rounded
// decimal of the double), with no "-0".
TEST(TableWriter, FixedDigitsAgreeWithToChars) {
    // Picked by hand: both zeros, ties, values that carry into a new digit, and sizes around and
    // beyond 32 bits.
    std::vector<double> values = {0, -0.0, 0.5, 1.5, 359.995, 359.999999, -89.995, 1e9, 2147483647.5, 2e12, 1e-7};
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    uint64_t x = 0x243f6a8885a308d3u;
    for (int i = 0; i < 20000; ++i) {
        // Relies on unsigned 64-bit arithmetic wrapping around.
        x = x * 6364136223846793005u + 1442695040888963407u;
        // The shift leaves 53 bits, as many as a double holds exactly, and the divisor is 2^53, so
        // u is at least 0 and below 1.
        const double u = double(x >> 11) / 9007199254740992.0;  // 0..1
        // The power runs from 10^-3 to 10^8, which gives both signs and sizes up to 5e7.
        const double v = (u - 0.5) * std::pow(10.0, double(i % 12) - 3);
        values.push_back(v);
        // A decimal half and its neighbouring doubles.
        const double half = (std::round(v * 100) + 0.5) / 100;
        // For v = 1.234 this is (123 + 0.5) / 100 = 1.235. The doubles just above and below it may
        // have to round to different digits, which is where a shortcut would go wrong.
        values.push_back(half);
        values.push_back(std::nextafter(half, 1e300));
        values.push_back(std::nextafter(half, -1e300));
    }
    for (const double v : values) {
        for (int d = 0; d <= 6; ++d) {
            char buf[400];
            const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d);
            std::string want(buf, r.ptr);
            // to_chars keeps the sign of a value that rounds to zero, as "-0.00" for -0.001, so
            // the minus is dropped when nothing but zeros and the point follow it.
            if (want.size() > 1 && want[0] == '-' && want.find_first_not_of("0.", 1) == std::string::npos)
                want.erase(0, 1);
            // Shown in hexfloat because neighbouring doubles could look the same in decimal.
            ASSERT_EQ(fixed(v, d), want) << std::hexfloat << v << " with " << d << " decimals";
        }
    }
}

TEST(TableWriter, RoundingOfHalvesAndNearHalves) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // Ties to even apply only where the double is exactly halfway, as 0.125 is. 359.995 carries
    // through all its digits to 360.00, 1e21 is too large for a 64-bit integer, and 123.456789 is
    // padded with zeros to nine decimals.
    const Case cases[] = {
        {0.125, 2, "0.12"},    // an exact tie: to the even digit
        {0.375, 2, "0.38"},    // an exact tie: to the even digit
        {2.5, 0, "2"},         {3.5, 0, "4"},     {-2.5, 0, "-2"},  {-1.5, 0, "-2"},
        {1.005, 2, "1.00"},    // the double lies below 1.005
        {1.015, 2, "1.01"},    // below 1.015 too
        {0.045, 2, "0.04"},    {1.255, 2, "1.25"},  {2.675, 2, "2.67"},
        {-0.005, 2, "-0.01"},  // the double lies above 0.005 in size
        {-0.001, 2, "0.00"},   {-0.0, 4, "0.0000"}, {-0.00004, 4, "0.0000"},  // no "-0"
        {359.995, 2, "360.00"}, {0.5, 0, "0"},    {1e21, 1, "1000000000000000000000.0"},
        {123.456789, 9, "123.456789000"},
    };
    for (const Case& c : cases) EXPECT_EQ(fixed(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

TEST(TableWriter, NotFiniteAndMissingAreEmptyDashAndNull) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Row one is missing cells, the others a real name and id beside an infinity. The empty name
    // in row three tells the formats apart: JSON keeps it as "" rather than null, while CSV leaves
    // the field empty and text shows a dash, as for a missing cell.
    const std::vector<std::vector<Cell>> rows = {{Cell::missing(), Cell::missing(), Cell::num(nan)},
                                                 {Cell::of("a"), Cell::whole(1), Cell::num(-inf)},
                                                 {Cell::of(""), Cell::whole(2), Cell::num(inf)}};
    EXPECT_EQ(table(TableFormat::Csv, rows), "name,id,value\n,,\na,1,\n,2,\n");
    EXPECT_EQ(table(TableFormat::Json, rows),
              "[\n  {\"name\":null,\"id\":null,\"value\":null},\n  {\"name\":\"a\",\"id\":1,\"value\":null},\n"
              "  {\"name\":\"\",\"id\":2,\"value\":null}\n]\n");
    EXPECT_EQ(table(TableFormat::Text, rows),
              "name  id  value\n"
              "----  --  -----\n"
              "-      -      -\n"
              "a      1      -\n"
              "-      2      -\n");
}

// JSON carries the number the text shows: the double read from the CSV
// field, written as the JSON library writes that double.
TEST(TableWriter, JsonNumberIsTheShownNumber) {
    struct Case {
        double value;
        int decimals;
        const char* json;
    };
    // A null json means the exact text is not fixed and the checks against the CSV value do the
    // work. Rounding comes first: 359.995 is shown as 360.00, so JSON must carry 360.0, and
    // -7.5e-10 with nine decimals becomes -1e-09.
    const Case cases[] = {
        {10686.262248000001, 6, "10686.262248"},  // no 17-digit tail
        {-20811.7259175, 6, nullptr},
        {1.0, 2, "1.0"},
        {0.0, 4, "0.0"},
        {-0.00001, 4, "0.0"},
        {0.000012345, 9, "1.2345e-05"},
        {0.0001, 4, "0.0001"},
        {0.00049, 4, "0.0005"},
        {123456789012345.0, 0, "123456789012345.0"},
        {1234567890123456.0, 0, "1.234567890123456e+15"},
        {-3.255, 2, nullptr},
        {2.675, 2, "2.67"},
        {359.995, 2, "360.0"},
        {1e300, 1, nullptr},
        {-7.5e-10, 9, "-1e-09"},
    };
    for (const Case& c : cases) {
        const std::string csv = table(TableFormat::Csv, {{Cell::of("x"), Cell::whole(1), Cell::num(c.value)}},
                                      c.decimals);
        // The value is the last field, so it lies between the last comma and the final newline;
        // the 2 takes off that comma and the newline.
        const std::string shown = csv.substr(csv.rfind(',') + 1, csv.size() - csv.rfind(',') - 2);
        const std::string json =
            table(TableFormat::Json, {{Cell::of("x"), Cell::whole(1), Cell::num(c.value)}}, c.decimals);
        // The 8 is the length of "value": with its quotes and colon, and the object's closing
        // brace ends the number.
        const std::string number = json.substr(json.find("\"value\":") + 8, json.find('}') - json.find("\"value\":") - 8);
        double read = 0;
        std::from_chars(shown.data(), shown.data() + shown.size(), read);
        const nlohmann::json parsed = nlohmann::json::parse(json);
        // Compares with the double read from the CSV text, not with c.value, which may have more
        // digits than are shown.
        EXPECT_EQ(parsed[0]["value"].get<double>(), read) << c.value << ": csv " << shown << ", json " << number;
        // The shortest digits that read back as that double.
        double back = 0;
        std::from_chars(number.data(), number.data() + number.size(), back);
        EXPECT_EQ(back, read) << number;
        char shortest[64];
        // Without a precision, to_chars gives the fewest digits that read back as the same double.
        // The digits are compared without their layout, and the size of the number is already
        // covered by the check on back.
        const auto r = std::to_chars(shortest, shortest + sizeof shortest, read, std::chars_format::scientific);
        EXPECT_EQ(significant_digits(number), significant_digits(std::string(shortest, r.ptr))) << number;
        if (c.json) {
            EXPECT_EQ(number, c.json) << c.value;
        }
    }
}

TEST(TableWriter, JsonStrings) {
    struct Case {
        const char* text;
        const char* json;
    };
    const Case cases[] = {
        {"plain text", "\"plain text\""},
        {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
        {"\n\t\r\b\f", "\"\\n\\t\\r\\b\\f\""},
        {"\x01\x1f\x1b[2J", "\"\\u0001\\u001f\\u001b[2J\""},
        {"del \x7f", "\"del \x7f\""},
        {"M\xc3\xbcnchen \xe2\x82\xac \xf0\x9f\x9b\xb0", "\"M\xc3\xbcnchen \xe2\x82\xac \xf0\x9f\x9b\xb0\""},
        {"Caf\xe9", "\"Caf\xef\xbf\xbd\""},                     // Latin-1
        {"end \xc3", "\"end \xef\xbf\xbd\""},                    // cut short
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},            // overlong
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // a surrogate
        {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // above U+10FFFF
        {"\xe2\x82", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
    };
    for (const Case& c : cases) {
        std::string out;
        append_json_string(out, c.text);
        EXPECT_EQ(out, c.json) << c.text;
        EXPECT_TRUE(nlohmann::json::accept(out)) << out;
    }
    // Every byte value alone and after a lead byte: always valid JSON.
    for (int a = 0; a < 256; ++a)
        for (int b : {0x41, 0x80, 0xbf, 0xc3}) {
            // The second byte is a letter, the first or last continuation byte, or another lead
            // byte, so sequences are tried both completed and broken.
            const char t[3] = {char(a), char(b), 0};
            std::string out;
            // The length is given because the first byte may be 0, which would end a C string at
            // once.
            append_json_string(out, std::string_view(t, 2));
            EXPECT_TRUE(nlohmann::json::accept(out)) << a << " " << b;
        }
}

// Covers the characters that force quotes, such as comma, quote, CR and LF, beside blanks, a tab
// and a Latin-1 byte that must come back untouched.
TEST(TableWriter, CsvQuotingReadsBack) {
    const char* texts[] = {"plain",  "a,b",      "say \"hi\"", "line\nend", "cr\r",   " blanks ",
                           "",       "\"",       ",",          "x\r\ny",    "tab\tz", "Caf\xe9"};
    for (const char* t : texts) {
        const std::string out = table(TableFormat::Csv, {{Cell::of(t), Cell::whole(-7), Cell::num(1.5)}});
        const std::vector<CsvRecord> back = csv_records(out);
        ASSERT_EQ(back.size(), 2u) << t;
        EXPECT_EQ(back[1].fields, (std::vector<std::string>{t, "-7", "1.50"})) << out;
        // 14 is the length of the header line "name,id,value" with its newline.
        EXPECT_EQ(out.substr(14), csv_field(t) + ",-7,1.50\n");
    }
}

// A CSV row is written in place when it fits and its numbers take the
// short way, field by field otherwise: both give the fields' own bytes.
TEST(TableWriter, CsvRowsTheLongWayAndTheShortWayAgree) {
    // The second name needs quoting as well as being long: its comma forces quotes around the
    // field and its own quote is doubled, so 602 characters become 605.
    const std::string long_name(1500, 'n'), quoted_long = std::string(600, 'q') + ",\"";
    struct Case {
        std::string text;
        int64_t id;
        double value;
    };
    // The numbers include a tie, a near tie, a negative zero, the smallest 64-bit integer and a
    // double with 309 digits before the point, so both long names and awkward numbers are tried.
    const Case cases[] = {
        {"short", 1, 12.345},         {long_name, 2, 1.0},         {quoted_long, 3, -0.001},
        {"big", 4, 1e20},             {"half", 5, 0.125},          {"near half", 6, 2.675},
        {"a,b", INT64_MIN, -1234.5},  {"neg zero", 7, -0.0},       {"huge", 8, -1.7976931348623157e308},
    };
    for (const Case& c : cases) {
        const std::string out = table(TableFormat::Csv, {{Cell::of(c.text), Cell::whole(c.id), Cell::num(c.value)}});
        // Built from the single-field helpers, so the row writer has to match them byte for byte.
        const std::string want = csv_field(c.text) + "," + std::to_string(c.id) + "," + fixed(c.value, 2) + "\n";
        EXPECT_EQ(out.substr(14), want) << c.text.substr(0, 20);
    }
}

TEST(TableWriter, TextWidthsAlignmentAndControlCharacters) {
    TableWriter w = writer(TableFormat::Text, 1);
    std::string out;
    w.begin(out);
    // The literal is split after \x1f because B is a hex digit and would otherwise be read as part
    // of the escape.
    const Cell r1[] = {Cell::of("A\x1f" "B\x1b[2J"), Cell::whole(7), Cell::num(1.25)};
    const Cell r2[] = {Cell::of("ISS"), Cell::whole(25544), Cell::num(-0.04)};
    w.row(out, r1);
    w.row(out, r2);
    w.end_block(out);
    // A second block: a wider value widens its column from here on.
    const Cell r3[] = {Cell::of("SEVENTEEN LETTERS"), Cell::whole(1), Cell::num(12345.67)};
    w.row(out, r3);
    w.end_block(out);
    w.end(out);
    // The first block sets the widths: 7 for "A?B?[2J" and 5 for 25544. The header already has
    // those widths, so it can be settled only once the block's rows are known. The later 17-letter
    // name does not change lines already written, and the id column stays 5 wide although that
    // block's id has one digit. Names line up on the left, numbers on the right.
    EXPECT_EQ(out,
              "name        id  value\n"
              "-------  -----  -----\n"
              "A?B?[2J      7    1.2\n"
              "ISS      25544    0.0\n"
              "SEVENTEEN LETTERS      1  12345.7\n");
}

// With no rows, CSV and text still give their header, with text columns as wide as their names,
// and JSON is a bare [] on one line.
TEST(TableWriter, EmptyTables) {
    EXPECT_EQ(table(TableFormat::Csv, {}), "name,id,value\n");
    EXPECT_EQ(table(TableFormat::Json, {}), "[]\n");
    EXPECT_EQ(table(TableFormat::Text, {}), "name  id  value\n----  --  -----\n");
}

TEST(TableWriter, IntegersWhole) {
    // The two ends of the 64-bit range would lose digits if integers passed through a double,
    // which is exact only up to 2^53.
    const std::vector<std::vector<Cell>> rows = {
        {Cell::of("min"), Cell::whole(std::numeric_limits<int64_t>::min()), Cell::num(0)},
        {Cell::of("max"), Cell::whole(std::numeric_limits<int64_t>::max()), Cell::num(0)}};
    EXPECT_EQ(table(TableFormat::Csv, rows),
              "name,id,value\nmin,-9223372036854775808,0.00\nmax,9223372036854775807,0.00\n");
    const nlohmann::json j = nlohmann::json::parse(table(TableFormat::Json, rows));
    EXPECT_EQ(j[0]["id"].get<int64_t>(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(j[1]["id"].get<int64_t>(), std::numeric_limits<int64_t>::max());
}

// Rows formatted apart and added as pieces give the bytes of rows written one by one.
TEST(TableWriter, PiecesGiveTheSameBytes) {
    // The cells need different treatment in each format: CSV quoting, control characters, missing
    // cells and a byte that is not UTF-8.
    const std::vector<std::vector<Cell>> rows = {{Cell::of("a,\"b\"\n"), Cell::whole(1), Cell::num(2.345)},
                                                 {Cell::of("\x1e\x1f"), Cell::missing(), Cell::num(-9.999)},
                                                 {Cell::of("Caf\xe9"), Cell::whole(-3), Cell::missing()}};
    for (TableFormat f : {TableFormat::Text, TableFormat::Csv, TableFormat::Json}) {
        TableWriter w = writer(f);
        std::string out, pieces;
        w.begin(out);
        for (const std::vector<Cell>& r : rows) w.format_piece(pieces, r.data());
        // Takes over what row() and end_block() do in table(): there is no end_block here, yet
        // text column widths and the commas between JSON rows must come out the same.
        w.add_pieces(out, pieces);
        w.end(out);
        EXPECT_EQ(out, table(f, rows)) << int(f);
    }
}

// A plain cell (a time, a fixed word) is written with no scan: the same
// bytes as the ordinary cell of its text in every format, the short row
// and the long one (a row too long for the short way).
TEST(TableWriter, PlainCellsGiveTheBytesOfOrdinaryOnes) {
    const std::string long_word(1500, 'w');
    // None of these texts holds a comma, quote, backslash, control character or byte outside
    // ASCII, so there is nothing to escape in any format. That is what lets a plain cell skip the
    // scan; text for of_plain has to keep to it.
    for (const std::string& text : {std::string("2018-01-21T00:47:56Z"), std::string("eclipsed"), std::string(),
                                    std::string("sunlit 12:00 (+5) [x]"), long_word})
        for (TableFormat f : {TableFormat::Text, TableFormat::Csv, TableFormat::Json}) {
            const std::string plain = table(f, {{Cell::of_plain(text), Cell::whole(1), Cell::num(2.5)}});
            // The ordinary cell is the reference, so the empty text must also show as a dash in
            // the text format.
            EXPECT_EQ(plain, table(f, {{Cell::of(text), Cell::whole(1), Cell::num(2.5)}})) << text.substr(0, 20) << int(f);
            TableWriter w = writer(f);
            std::string out, pieces;
            w.begin(out);
            const Cell row[] = {Cell::of_plain(text), Cell::whole(1), Cell::num(2.5)};
            // The same row once more through the pieces, since format_piece has to handle plain
            // cells too.
            w.format_piece(pieces, row);
            w.add_pieces(out, pieces);
            w.end(out);
            EXPECT_EQ(out, plain) << text.substr(0, 20) << int(f);
        }
}

}  // namespace
}  // namespace zorp

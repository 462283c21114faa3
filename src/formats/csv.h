// Records of RFC 4180 CSV: fields separated by commas, quoted fields with ""
// for a quote and line ends inside them; CRLF or LF. Blank lines are skipped.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zorp {

struct CsvRecord {
    std::vector<std::string> fields;
    int line = 0;
    std::string fault;  // why the record is not well formed
};

std::vector<CsvRecord> csv_records(std::string_view text);

// A field as CSV writes it: quoted when it holds a comma, a quote or a line end.
std::string csv_field(std::string_view text);
// The same appended to `out`.
void append_csv_field(std::string& out, std::string_view text);
// The same written at p, which has room for 2 * text.size() + 2
// characters; returns the end.
char* csv_field_to(char* p, std::string_view text);

}  // namespace zorp

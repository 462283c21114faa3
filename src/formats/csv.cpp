#include "formats/csv.h"

namespace zorp {

std::vector<CsvRecord> csv_records(std::string_view s) {
    int line = 1;
    size_t counted = 0;  // line holds the line of byte `counted`
    const auto line_of = [&](size_t offset) {
        for (; counted < offset; ++counted)
            if (s[counted] == '\n') ++line;
        return line;
    };
    std::vector<CsvRecord> records;
    size_t i = 0;
    while (i < s.size()) {
        // A line holding nothing but blanks is not a record.
        size_t eol = s.find('\n', i);
        if (eol == std::string_view::npos) eol = s.size();
        if (s.substr(i, eol - i).find_first_not_of(" \t\r") == std::string_view::npos) {
            i = eol + 1;
            continue;
        }
        CsvRecord rec;
        rec.line = line_of(i);
        bool record_end = false;
        while (!record_end) {
            std::string field;
            if (i < s.size() && s[i] == '"') {
                ++i;
                bool closed = false;
                while (i < s.size()) {
                    if (s[i] == '"') {
                        if (i + 1 < s.size() && s[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    field += s[i++];
                }
                if (!closed && rec.fault.empty()) rec.fault = "quoted field not closed";
                // Only a separator or the line end may follow the closing quote.
                if (closed && i < s.size() && s[i] != ',' && s[i] != '\n' &&
                    !(s[i] == '\r' && (i + 1 == s.size() || s[i + 1] == '\n'))) {
                    if (rec.fault.empty()) rec.fault = "text after the closing quote of a field";
                    while (i < s.size() && s[i] != ',' && s[i] != '\n') ++i;
                }
            } else {
                while (i < s.size() && s[i] != ',' && s[i] != '\n') field += s[i++];
                if (!field.empty() && field.back() == '\r' && (i == s.size() || s[i] == '\n')) field.pop_back();
            }
            rec.fields.push_back(std::move(field));
            if (i < s.size() && s[i] == ',') {
                ++i;
            } else {
                if (i < s.size() && s[i] == '\r') ++i;
                if (i < s.size() && s[i] == '\n') ++i;
                record_end = true;
            }
        }
        records.push_back(std::move(rec));
    }
    return records;
}


void append_csv_field(std::string& out, std::string_view text) {
    // A plain scan: find_first_of would search the four characters once for
    // every character of the text.
    bool plain = true;
    for (char c : text) plain = plain && c != ',' && c != '"' && c != '\r' && c != '\n';
    if (plain) {
        out += text;
        return;
    }
    out.push_back('"');
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

std::string csv_field(std::string_view text) {
    std::string out;
    append_csv_field(out, text);
    return out;
}

}  // namespace zorp

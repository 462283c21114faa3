/*
 * Turns CSV text into records in one forward pass, and writes single fields back out as CSV. A
 * malformed record does not stop the reader: its first problem goes into the record's fault and
 * reading carries on. On the writing side the quoting rule lives in csv_field_to alone, and the
 * two string versions are built on it.
 */
#include "formats/csv.h"

#include <array>
#include <cstring>

namespace zorp {

std::vector<CsvRecord> csv_records(std::string_view s) {
    int line = 1;
    // Counting resumes where the last call stopped, so offsets must not decrease from call to
    // call; the text is then scanned for lines only once.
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
        // Tested only where a record starts, so a blank line inside a quoted field stays part of
        // that field.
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
                        // A doubled quote stands for one: "a""b" gives a"b.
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
                // A CR counts as part of the line end only before LF or at the end of the text;
                // elsewhere it stays in the field.
                if (!field.empty() && field.back() == '\r' && (i == s.size() || s[i] == '\n')) field.pop_back();
            }
            rec.fields.push_back(std::move(field));
            // After a comma another field is always read, so "a," gives two fields, the second
            // empty.
            if (i < s.size() && s[i] == ',') {
                ++i;
            } else {
                // A CR is still here only after a properly closed quoted field; the other paths
                // have consumed it.
                if (i < s.size() && s[i] == '\r') ++i;
                if (i < s.size() && s[i] == '\n') ++i;
                record_end = true;
            }
        }
        records.push_back(std::move(rec));
    }
    return records;
}


char* csv_field_to(char* p, std::string_view text) {
    // A plain scan with a table: find_first_of would search the four
    // characters once for every character of the text.
    static constexpr std::array<bool, 256> kSpecial = [] {
        std::array<bool, 256> t{};
        t[size_t(',')] = t[size_t('"')] = t[size_t('\r')] = t[size_t('\n')] = true;
        return t;
    }();
    bool plain = true;
    // The cast keeps bytes above 127 from becoming negative indices where char is signed.
    for (const char c : text) plain = plain && !kSpecial[(unsigned char)c];
    if (plain) {
        std::memcpy(p, text.data(), text.size());
        return p + text.size();
    }
    *p++ = '"';
    for (const char c : text) {
        if (c == '"') *p++ = '"';
        *p++ = c;
    }
    *p++ = '"';
    return p;
}

void append_csv_field(std::string& out, std::string_view text) {
    const size_t at = out.size();
    // Room for the worst case, every character a quote: a lone " becomes four characters, 2 * 1 +
    // 2. The second resize cuts the string to what was written. The text must not point into out,
    // since growing it may move its storage.
    out.resize(at + 2 * text.size() + 2);
    out.resize(size_t(csv_field_to(out.data() + at, text) - out.data()));
}

std::string csv_field(std::string_view text) {
    std::string out;
    append_csv_field(out, text);
    return out;
}

}  // namespace zorp

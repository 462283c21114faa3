/*
 * Merges several sorted passes outputs into one by a k-way merge. Each Input reads one file row by
 * row and holds the current row's text with the Key parsed from it; merge_pass_outputs keeps the
 * inputs in a heap by those keys, writes the first row and advances the input it came from. An
 * Input has to be started before it is advanced, since start finds out whether it holds CSV or
 * JSON. Rows are written as text, not rebuilt from parsed fields. Problems with an input are
 * thrown as Fault and become exit status 1.
 */
#include "app/pass_merge.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <nlohmann/json.hpp>
#include <queue>

#include "formats/csv.h"
#include "formats/line_source.h"

namespace zorp {

namespace {

// Carries the complete message to the catch in merge_pass_outputs, which adds only the program's
// name.
struct Fault {
    std::string message;
};

// A row's place in the output.
struct Key {
    bool no_aos = false;  // rows without an AOS come last
    std::string aos, station, satellite;
    long long norad = 0;
    // Where one row has an AOS and the other none, the one that has it is less. AOS times are
    // compared as text, which is time order only while they share one fixed-width form with the
    // year first.
    bool operator<(const Key& o) const {
        if (no_aos != o.no_aos) return !no_aos;
        if (aos != o.aos) return aos < o.aos;
        if (station != o.station) return station < o.station;
        if (satellite != o.satellite) return satellite < o.satellite;
        return norad < o.norad;
    }
};

// Accepts a number only if it fills the whole string: "25544" passes, while "25544x", "+5", " 5"
// and a value too large for long long fail. `v` may already be changed when it fails.
bool whole_number(const std::string& s, long long& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

enum class Kind { Csv, Json };

// One input: its rows one at a time, each with its key.
class Input {
public:
    Input(std::string path) : path_(std::move(path)) {}

    // Reads the header (CSV) or the opening bracket (JSON).
    void start(Kind& kind, std::string& header) {
        std::string error;
        if (!src_.open(path_, error)) throw Fault{error};
        std::string first;
        // next() returns false both at the end and on a read error; only the error text tells them
        // apart.
        if (!src_.next(first)) throw Fault{src_.error().empty() ? path_ + ": empty, not a passes output" : src_.error()};
        line_ = 1;
        // A UTF-8 byte order mark would hide the "[" and make equal headers differ. It is dropped
        // from the merged header too.
        if (first.rfind("\xEF\xBB\xBF", 0) == 0) first.erase(0, 3);
        if (first == "[" || first == "[]") {
            kind = kind_ = Kind::Json;
            header.clear();
            // A run without passes writes "[]" on one line, so there is no closing line to wait
            // for.
            json_done_ = first == "[]";
        } else {
            kind = kind_ = Kind::Csv;
            header = first;
            const std::vector<CsvRecord> h = csv_records(first);
            if (h.empty() || h[0].fields.size() < 4 || h[0].fields[3] != "aos_utc")
                throw Fault{path_ + ":1: not the header of a passes output"};
        }
    }
    // The next row into row/key; false at the end.
    bool advance() {
        have_ = kind_ == Kind::Csv ? next_csv() : next_json();
        if (have_) {
            // The merge is right only if each input is itself in order, so a step back is an
            // error. Equal keys are allowed.
            if (seen_ && key < previous_)
                throw Fault{path_ + ":" + std::to_string(line_) + ": out of order (not the output of one run?)"};
            previous_ = key;
            seen_ = true;
        }
        return have_;
    }
    std::string row;  // the row's text as written (no line end, no comma)
    Key key;
    const std::string& path() const { return path_; }

private:
    bool read_line(std::string& l) {
        if (!src_.next(l)) {
            if (!src_.error().empty()) throw Fault{src_.error()};
            return false;
        }
        ++line_;
        return true;
    }
    bool next_csv() {
        if (!read_line(row)) return false;
        // A quoted field may hold line ends: the record goes on while a quote is open.
        std::string more;
        // A quote inside a quoted field is written twice and so leaves the count even. An odd
        // count therefore means an open field: "AB with only its first quote reads on, while "A
        // ""B""" has six and is complete.
        while (std::count(row.begin(), row.end(), '"') % 2 == 1) {
            if (!read_line(more)) throw Fault{path_ + ":" + std::to_string(line_) + ": a quoted field never ends"};
            row += '\n';
            row += more;
        }
        const std::vector<CsvRecord> r = csv_records(row + "\n");
        if (r.size() != 1 || !r[0].fault.empty() || r[0].fields.size() != 12 ||
            !whole_number(r[0].fields[2], key.norad))
            throw Fault{path_ + ":" + std::to_string(line_) + ": not a row of a passes output"};
        key.station = r[0].fields[0];
        key.satellite = r[0].fields[1];
        key.aos = r[0].fields[3];
        key.no_aos = key.aos.empty();
        return true;
    }
    bool next_json() {
        if (json_done_) return false;
        // A JSON file cut short is noticed by its missing "]".
        if (!read_line(row)) throw Fault{path_ + ": the array never ends"};
        if (row == "]") {
            json_done_ = true;
            return false;
        }
        // Indent and trailing comma belong to the row's place in its old file. They are removed
        // here because the merge writes its own, and a comma left in would also make the parse
        // fail.
        if (row.size() > 2 && row[0] == ' ' && row[1] == ' ') row.erase(0, 2);
        if (!row.empty() && row.back() == ',') row.pop_back();
        try {
            // Parsed only to get the key; `row` keeps the original text, so numbers come out as
            // they were written.
            const nlohmann::json j = nlohmann::json::parse(row);
            key.station = j.at("station").get<std::string>();
            key.satellite = j.at("satellite").get<std::string>();
            key.norad = j.at("norad_id").get<long long>();
            const nlohmann::json& a = j.at("aos_utc");
            key.no_aos = a.is_null();
            key.aos = key.no_aos ? "" : a.get<std::string>();
        } catch (const nlohmann::json::exception&) {
            throw Fault{path_ + ":" + std::to_string(line_) + ": not a row of a passes output"};
        }
        return true;
    }

    std::string path_;
    LineSource src_;
    Kind kind_ = Kind::Csv;
    long line_ = 0;
    bool have_ = false, json_done_ = false, seen_ = false;
    Key previous_;
};

}  // namespace

int merge_pass_outputs(const std::vector<std::string>& files, std::FILE* out, std::FILE* err) {
    try {
        std::vector<std::unique_ptr<Input>> inputs;
        Kind kind = Kind::Csv;
        std::string header;
        for (size_t i = 0; i < files.size(); ++i) {
            inputs.push_back(std::make_unique<Input>(files[i]));
            Kind k;
            std::string h;
            inputs.back()->start(k, h);
            // Each input is compared with the one before it, which already matched the first, so
            // all agree. JSON inputs have an empty header and differ only by kind. This ends
            // before anything is written.
            if (i > 0 && (k != kind || h != header))
                throw Fault{files[i] + ": not the same format as " + files[0] +
                            (k == kind ? " (another header)" : " (CSV and JSON)")};
            kind = k;
            header = h;
        }
        // The rows in order: a heap of the inputs by their next row, the
        // whole row deciding between equal keys (as a single run orders them).
        const auto after = [](const Input* a, const Input* b) {
            // priority_queue keeps its greatest element on top, so the comparison is turned round:
            // "greater" means earlier in the output.
            if (a->key < b->key) return false;
            if (b->key < a->key) return true;
            return b->row < a->row;
        };
        std::priority_queue<Input*, std::vector<Input*>, decltype(after)> heap(after);
        for (auto& in : inputs)
            if (in->advance()) heap.push(in.get());
        if (kind == Kind::Csv) {
            std::fputs(header.c_str(), out);
            std::fputc('\n', out);
        } else {
            std::fputc('[', out);
        }
        bool first = true;
        while (!heap.empty()) {
            Input* in = heap.top();
            // The input leaves the heap before it is advanced, because advance() changes the key
            // the heap is ordered by. A fault at that point leaves the rows already written in
            // `out`.
            heap.pop();
            if (kind == Kind::Json) std::fputs(first ? "\n  " : ",\n  ", out);
            first = false;
            std::fwrite(in->row.data(), 1, in->row.size(), out);
            if (kind == Kind::Csv) std::fputc('\n', out);
            if (in->advance()) heap.push(in);
        }
        // The separator goes before each row, so no comma has to be taken back. Two rows give "[",
        // "  r1,", "  r2", "]" on four lines, and none gives "[]".
        if (kind == Kind::Json) std::fputs(first ? "]\n" : "\n]\n", out);
        return 0;
    } catch (const Fault& f) {
        std::fprintf(err, "zorp90: %s\n", f.message.c_str());
        return 1;
    }
}

}  // namespace zorp

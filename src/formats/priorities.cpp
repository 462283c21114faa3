/*
 * Reads CSV text into priority entries in file order, checking a record's fields before adding it.
 * Blank records, # comments and one header are passed over. The first bad record throws, so the
 * caller gets the whole list or nothing.
 */
#include "formats/priorities.h"

#include <cmath>
#include <stdexcept>

#include "core/numbers.h"
#include "core/text.h"
#include "formats/csv.h"

namespace zorp {

namespace {

// The number has to fill the entire trimmed text. `out` may already be changed when the result is
// false, so callers use it only on success.
bool whole_number(const std::string& s, double& out) {
    const std::string t = trim(s);
    if (t.empty() || number_length(t, true) != t.size()) return false;
    bool overflow = false;
    out = number_value(t, overflow);
    return !overflow && std::isfinite(out);
}

}  // namespace

std::vector<PriorityEntry> read_priorities(const std::string& text, const std::string& file_name) {
    std::string_view body = text;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);  // a spreadsheet's byte-order mark
    std::vector<PriorityEntry> out;
    bool first = true;
    for (const CsvRecord& r : csv_records(body)) {
        // Throws and so never returns; the lines after each check can rely on it having passed.
        auto fail = [&](const std::string& why) {
            throw std::runtime_error(file_name + ":" + std::to_string(r.line) + ": " + why);
        };
        if (!r.fault.empty()) fail(r.fault);
        if (r.fields.size() == 1 && trim(r.fields[0]).empty()) continue;
        if (!r.fields.empty() && trim(r.fields[0]).rfind('#', 0) == 0) continue;
        // Only the first record that is neither blank nor a comment can be the header.
        if (first && !r.fields.empty() && to_upper(trim(r.fields[0])) == "SAT") {
            first = false;
            continue;
        }
        first = false;
        if (r.fields.size() < 2 || r.fields.size() > 4)
            fail("expected sat,priority[,min_elevation][,transmitter], found " + std::to_string(r.fields.size()) +
                 " fields");
        PriorityEntry e;
        e.line = r.line;
        e.sat = trim(r.fields[0]);
        if (e.sat.empty()) fail("no satellite named");
        if (!whole_number(r.fields[1], e.priority) || !(e.priority > 0) || e.priority > 1e6)
            fail("the priority is a number above 0 (up to 1000000): " + trim(r.fields[1]));
        // An empty third field leaves min_elevation unset, which is not the same as 0, and lets a
        // transmitter follow: "name,5,,word".
        if (r.fields.size() >= 3 && !trim(r.fields[2]).empty()) {
            double el = 0;
            if (!whole_number(r.fields[2], el) || el < -90 || el > 90)
                fail("the minimum elevation is degrees from -90 to 90: " + trim(r.fields[2]));
            e.min_elevation = el;
        }
        if (r.fields.size() == 4) e.transmitter = trim(r.fields[3]);
        out.push_back(e);
    }
    return out;
}

}  // namespace zorp

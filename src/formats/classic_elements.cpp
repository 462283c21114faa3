#include "formats/classic_elements.h"

#include "core/numbers.h"
#include "core/text.h"
#include "formats/errors.h"
#include "formats/lines.h"
#include "formats/tle.h"

namespace zorp {

namespace {

std::string_view field(std::string_view line, size_t first_col, size_t width) {
    if (line.size() < first_col) return {};
    return line.substr(first_col - 1, width);
}

// The classic fields of an element set, by fixed columns.
ClassicElements classic_fields(std::string_view l1, std::string_view l2) {
    ClassicElements c;
    c.epoch_year = int16_t(round_half_even(read_field_number(field(l1, 19, 2))));
    c.epoch_day = read_field_number(field(l1, 21, 12));
    c.inclination = read_field_number(field(l2, 9, 8));
    c.raan = read_field_number(field(l2, 18, 8));
    std::string ecc(1, '.');  // the field holds the digits after an implied point
    ecc += field(l2, 27, 7);
    c.eccentricity = read_field_number(ecc);
    c.arg_perigee = read_field_number(field(l2, 35, 8));
    c.mean_anomaly = read_field_number(field(l2, 44, 8));
    c.mean_motion = read_field_number(field(l2, 53, 11));
    c.epoch_orbit = int32_t(round_half_even(read_field_number(field(l2, 64, 5))));
    return c;
}

}  // namespace

double read_field_number(std::string_view f) { return leading_number(f, false); }

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A set without a name line: its line 1 comes where a name line would, with
// line 2 right after it.
bool nameless_set(std::string_view line, const LineReader& in) {
    if (!starts_with(line, "1 ")) return false;
    LineReader peek = in;
    return !peek.at_end() && starts_with(peek.next(), "2 ");
}

// Lines left that are not blank.
int lines_left(LineReader in) {
    int n = 0;
    while (!in.at_end())
        if (!trim(in.next()).empty()) ++n;
    return n;
}

}  // namespace

ClassicElementFile read_elements_text(std::string_view content, std::string_view display_name,
                                      int capacity) {
    content = content_body(content);
    LineReader in{content};
    int line_number = 0;
    const auto next = [&] {
        ++line_number;
        return in.next();
    };
    ClassicElementFile result;
    const std::string file(display_name);
    const auto past_end = [&] { return FatalError("Input past end of file: " + file); };
    int left_out = 0;  // complete sets after the capacity was reached
    while (!in.at_end()) {
        const bool keep = int(result.sets.size()) < capacity;
        std::string_view name = next();
        if (trim(name).empty()) {
            // A blank name line ends the reading; the lines after it are not read.
            const int unread = lines_left(in);
            if (unread > 0) {
                result.warnings += "Warning:  " + file + " line " + std::to_string(line_number) +
                                   " is blank: the " + std::to_string(unread) + " line" +
                                   (unread == 1 ? "" : "s") + " after it were not read.\n";
            }
            break;
        }
        std::string_view l1, l2;
        if (nameless_set(name, in)) {
            l1 = name;
            name = {};
        } else {
            if (in.at_end()) {
                if (!keep) break;  // past the capacity the file is only counted
                throw past_end();
            }
            l1 = next();
        }
        if (in.at_end()) {
            if (!keep) break;
            throw past_end();
        }
        l2 = next();
        if (!keep) {
            ++left_out;
            continue;
        }
        ElementSet set;
        // The full fields where the lines can be read as such; the classic
        // fields always, read the classic way.
        parse_tle_lines(l1, l2, set);
        if (name.data() == nullptr) {
            // No name line: the catalogue number stands in for the name.
            int32_t number = 0;
            set.name = parse_catalog_number(l1.substr(std::min<size_t>(2, l1.size()), 5), number)
                           ? std::to_string(number)
                           : std::string(trim(l1.substr(std::min<size_t>(2, l1.size()), 5)));
        } else {
            set.name = std::string(starts_with(name, "0 ") ? name.substr(2) : name);
        }
        set.classic = classic_fields(l1, l2);
        if (!(set.classic.mean_motion > 0)) {
            // No orbit can be computed without a mean motion: skip the set.
            result.warnings += "Warning:  Elements for satellite " + trim(set.name) +
                               " have no mean motion.\n";
            continue;
        }
        result.sets.push_back(std::move(set));
    }
    if (left_out > 0) {
        result.warnings += "Warning:  " + file + " holds " + std::to_string(left_out) +
                           " more element set" + (left_out == 1 ? "" : "s") + " than the " +
                           std::to_string(capacity) + " read; " + (left_out == 1 ? "it was" : "they were") +
                           " left out.\n";
    }
    return result;
}

}  // namespace zorp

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

ClassicElementFile read_elements_text(std::string_view content, std::string_view display_name,
                                      int capacity) {
    LineReader in{until_end_of_file(content)};
    ClassicElementFile result;
    const auto past_end = [&] {
        return FatalError("Input past end of file: " + std::string(display_name));
    };
    while (int(result.sets.size()) < capacity) {
        if (in.at_end()) break;
        ElementSet set;
        set.name = std::string(in.next());
        if (trim(set.name).empty()) break;
        if (in.at_end()) throw past_end();
        const std::string_view l1 = in.next();
        if (in.at_end()) throw past_end();
        const std::string_view l2 = in.next();
        // The full fields where the lines can be read as such; the classic
        // fields always, read the classic way.
        parse_tle_lines(l1, l2, set);
        set.classic = classic_fields(l1, l2);
        if (!(set.classic.mean_motion > 0)) {
            // No orbit can be computed without a mean motion: skip the set.
            result.warnings += "Warning:  Elements for satellite " + trim(set.name) +
                               " have no mean motion.\n";
            continue;
        }
        result.sets.push_back(std::move(set));
    }
    return result;
}

}  // namespace zorp

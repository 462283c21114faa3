#include "data/catalogue.h"

#include "frame/input.h"
#include "platform/errors.h"

namespace zorp {

namespace {

// Splits the content into lines: LF or CR LF ends a line, a character with
// code 26 ends the file, a last line may lack its line end.
struct LineReader {
    std::string_view rest;
    bool at_end() const { return rest.empty(); }
    std::string_view next() {
        const size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }
};

std::string_view field(std::string_view line, size_t first_col, size_t width) {
    if (line.size() < first_col) return {};
    return line.substr(first_col - 1, width);
}

}  // namespace

double read_field_number(std::string_view f) { return leading_number(f, false); }

ElementReadResult read_elements_text(Catalogue& cat, std::string_view content,
                                     std::string_view display_name) {
    const size_t eof = content.find(char(26));
    if (eof != std::string_view::npos) content = content.substr(0, eof);
    LineReader in{content};
    ElementReadResult result;
    int i = 1;
    const auto past_end = [&] {
        return FatalError("Input past end of file: " + std::string(display_name));
    };
    while (i <= Catalogue::N) {
        if (in.at_end()) break;
        cat.sat_name[i] = std::string(in.next());
        if (trim(cat.sat_name[i]).empty()) break;
        if (in.at_end()) throw past_end();
        const std::string_view l1 = in.next();
        if (in.at_end()) throw past_end();
        const std::string_view l2 = in.next();
        cat.epoch_year[i] = int16_t(round_half_even(read_field_number(field(l1, 19, 2))));
        cat.epoch_day[i] = read_field_number(field(l1, 21, 12));
        cat.inclination[i] = read_field_number(field(l2, 9, 8));
        cat.raan[i] = read_field_number(field(l2, 18, 8));
        std::string ecc(1, '.');  // the field holds the digits after an implied point
        ecc += field(l2, 27, 7);
        cat.eccentricity[i] = read_field_number(ecc);
        cat.arg_perigee[i] = read_field_number(field(l2, 35, 8));
        cat.mean_anomaly[i] = read_field_number(field(l2, 44, 8));
        cat.mean_motion[i] = read_field_number(field(l2, 53, 11));
        cat.epoch_orbit[i] = int32_t(round_half_even(read_field_number(field(l2, 64, 5))));
        if (!(cat.mean_motion[i] > 0)) {
            // No orbit can be computed without a mean motion: skip the set.
            result.warnings += "Warning:  Elements for satellite " + trim(cat.sat_name[i]) +
                               " have no mean motion.\n";
            continue;
        }
        ++i;
    }
    result.count = int16_t(i - 1);
    return result;
}

}  // namespace zorp

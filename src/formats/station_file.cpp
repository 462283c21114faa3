/*
 * Reads a station file into a Station and writes one back. The first two lines are taken whole;
 * the four numbers after them are scanned as one stream, so they may share a line or stand on
 * several. A missing number throws, while an unreadable one becomes 0 with a warning. The fields
 * of st from the numbers are set after all four are read, but the identifier and location are
 * already changed when a later throw comes.
 */
#include "formats/station_file.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "core/numbers.h"
#include "formats/answers.h"
#include "formats/errors.h"
#include "formats/lines.h"
#include "formats/text_writer.h"

namespace zorp {

namespace {

bool number_separator(char c) { return c == ' ' || c == ',' || c == '\r' || c == '\n' || c == '\t'; }

}  // namespace

void parse_station_text(Station& st, std::string_view content, std::string_view display_name,
                        std::string& warnings, int* value_lines) {
    const auto past_end = [&] {
        return FatalError("Input past end of file: " + std::string(display_name));
    };
    LineReader in{until_end_of_file(content)};
    if (in.at_end()) throw past_end();
    st.station_id = std::string(in.next());
    if (in.at_end()) throw past_end();
    st.station_location = std::string(in.next());
    // From here pos counts from the start of the third line, which the line count below relies on.
    content = in.rest;
    size_t pos = 0;

    static constexpr const char* names[4] = {"west longitude", "latitude", "height",
                                             "UTC correction"};
    double values[4] = {};
    for (int k = 0; k < 4; ++k) {
        while (pos < content.size() && (content[pos] == ' ' || content[pos] == '\t' ||
                                        content[pos] == '\r' || content[pos] == '\n'))
            ++pos;
        if (pos >= content.size()) throw past_end();
        if (value_lines) {
            int line = 3;  // after the identifier and the location
            // A CRLF pair counts once, since its '\n' alone is counted.
            for (size_t i = 0; i < pos; ++i) line += content[i] == '\n';
            value_lines[k] = line;
        }
        size_t end = pos;
        while (end < content.size() && !number_separator(content[end])) ++end;
        const std::string_view token = content.substr(pos, end - pos);
        pos = end;
        while (pos < content.size() && (content[pos] == ' ' || content[pos] == '\t')) ++pos;
        // Takes at most one comma, so "5,,7" leaves an empty token between the two commas, which
        // is warned about and read as 0.
        if (pos < content.size() && content[pos] == ',') ++pos;

        std::vector<AskValue> parsed;
        // The single-precision fields are read as such (no double rounding).
        const ItemKind kind = k == 2 ? ItemKind::Double : ItemKind::Single;
        bool ok = !token.empty() && split_answer(token, &kind, 1, parsed);
        double v = ok ? parsed[0].number : 0;
        if (ok && k == 2) {
            // Rounding comes before the range test, so that the value tested is the one stored in
            // 16 bits: 32767.5 rounds to 32768 and is refused, -32768.5 rounds to -32768 and is
            // kept.
            v = round_half_even(v);
            ok = v >= -32768 && v <= 32767;
        }
        if (!ok) {
            warnings += "Warning:  " + std::string(display_name) + ": the " + names[k] +
                        " field holds no valid number; it reads as 0.\n";
            v = 0;
        }
        values[k] = v;
    }
    st.west_longitude = float(values[0]);
    st.latitude = float(values[1]);
    st.height_m = int16_t(values[2]);
    st.utc_correction = float(values[3]);
}

// Writes the fields in the order parse_station_text reads them, with the four numbers on the third
// line.
std::string station_file_text(const Station& st) {
    // A data file has no line width: the identifier and location stay whole lines.
    Output o = stream_output(1 << 30);
    print_text(o, st.station_id, Sep::Eol);
    print_text(o, st.station_location, Sep::Eol);
    print_single(o, st.west_longitude, Sep::Zone);
    print_single(o, st.latitude, Sep::Zone);
    print_int(o, st.height_m, Sep::Zone);
    print_single(o, st.utc_correction, Sep::Eol);
    return o.buffer;
}

}  // namespace zorp

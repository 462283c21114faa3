/*
 * Reads the stations table and checks it against the limits that the range functions hold. The
 * records are taken in order, header first, and the first fault ends the reading: the result then
 * carries the line and the reason but no stations. On success the lists of stations, masks and
 * lines run in step, so one index serves all three.
 */
#include "formats/stations_csv.h"

#include <charconv>
#include <cmath>

#include "core/numbers.h"
#include "core/text.h"
#include "formats/csv.h"
#include "formats/lines.h"

namespace zorp {

namespace {

std::string_view field_text(std::string_view s) { return trimmed(s, Blanks::Tabs); }

std::string shown(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

// A NaN fails both comparisons and so counts as out of range; the same holds for the two tests
// below.
bool latitude_ok(double deg) { return deg >= -90 && deg <= 90; }
bool longitude_ok(double deg) { return deg >= StationLimits::kMinLongitude && deg <= StationLimits::kMaxLongitude; }
bool altitude_ok(double m) { return m > StationLimits::kMinAltitude && m < StationLimits::kMaxAltitude; }

std::string station_range_fault(double latitude_deg, double longitude_deg, double altitude_m) {
    if (!latitude_ok(latitude_deg)) return "the latitude " + shown(latitude_deg) + " lies outside -90 to 90";
    if (!longitude_ok(longitude_deg)) return "the longitude " + shown(longitude_deg) + " lies outside -180 to 360";
    if (!altitude_ok(altitude_m))
        return "the altitude " + shown(altitude_m) + " m lies outside -12000 to 100000 m";
    return "";
}

StationsCsv read_stations_csv(std::string_view text) {
    StationsCsv out;
    // Empties the lists before returning, so a fault in a late row does not leave the earlier
    // stations behind.
    const auto fail = [&](int line, std::string why) {
        out.stations.clear();
        out.masks.clear();
        out.lines.clear();
        out.error_line = line;
        out.error = std::move(why);
        return out;
    };
    const std::vector<CsvRecord> recs = csv_records(content_body(text));
    if (recs.empty()) return fail(1, "no header name,latitude,longitude,altitude_m");
    std::vector<std::string_view> header;
    for (const std::string& h : recs[0].fields) header.push_back(field_text(h));
    std::vector<std::string_view> columns{"name", "latitude", "longitude", "altitude_m"};
    // A header of five fields must match with mask as the fifth; with another count the comparison
    // is against the four names. The size of columns then fixes how many fields a row must have.
    if (header.size() == 5) columns.push_back("mask");
    if (header != columns)
        return fail(recs[0].line, "the header must be name,latitude,longitude,altitude_m (and a fifth column mask)");
    static constexpr const char* kNames[3] = {"latitude", "longitude", "altitude"};
    for (size_t i = 1; i < recs.size(); ++i) {
        const CsvRecord& r = recs[i];
        if (!r.fault.empty()) return fail(r.line, r.fault);
        if (r.fields.size() != columns.size())
            return fail(r.line, "a station takes " + std::to_string(columns.size()) + " fields");
        double v[3];
        for (int k = 0; k < 3; ++k)
            if (!read_decimal(field_text(r.fields[size_t(k) + 1]), v[k]))
                return fail(r.line, std::string("the ") + kNames[k] + " is not a number");
        // The range is tested on the longitude as written, so a message quotes the file's own
        // number and not the wrapped one.
        const std::string range = station_range_fault(v[0], v[1], v[2]);
        if (!range.empty()) return fail(r.line, range);
        StationPlace p;
        p.name = r.fields[0];
        p.latitude_deg = v[0];
        // 190 becomes -170 and 360 becomes 0, while 180 itself stays.
        p.longitude_east_deg = v[1] > 180 ? v[1] - 360 : v[1];
        p.altitude_m = v[2];
        // An entry is added even without a mask column, which keeps the lists in step.
        out.masks.push_back(columns.size() == 5 ? std::string(field_text(r.fields[4])) : std::string());
        out.lines.push_back(r.line);
        out.stations.push_back(std::move(p));
    }
    if (out.stations.empty()) return fail(1, "no stations");
    return out;
}

}  // namespace zorp

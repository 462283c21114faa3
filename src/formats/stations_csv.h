// The stations file of the command-line modes: CSV with the header
// name,latitude,longitude,altitude_m (and an optional fifth column mask) and one station a row (degrees north,
// degrees east, metres above the WGS-84 ellipsoid). A UTF-8 byte-order mark
// is skipped, blanks around the header's names and the numbers are not part
// of them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zorp {

struct StationPlace {
    std::string name;
    double latitude_deg = 0;
    double longitude_east_deg = 0;  // -180 to 180 (a longitude above 180 is taken as west)
    double altitude_m = 0;
};

// The limits of every station the modes take (--at, the stations file and
// the station file): latitude -90 to 90, longitude -180 to 360 (east or
// west as the source counts), altitude above -12000 and below 100000 m.
struct StationLimits {
    static constexpr double kMinLongitude = -180, kMaxLongitude = 360;
    static constexpr double kMinAltitude = -12000, kMaxAltitude = 100000;
};
bool latitude_ok(double deg);
bool longitude_ok(double deg);
bool altitude_ok(double m);
// "the latitude 1000 lies outside -90 to 90" for the first value out of its
// range, empty when all are in range.
std::string station_range_fault(double latitude_deg, double longitude_deg, double altitude_m);

struct StationsCsv {
    std::vector<StationPlace> stations;
    // For each station: the optional fifth column mask (a horizon mask
    // file, "" for none) and the row's line in the file.
    std::vector<std::string> masks;
    std::vector<int> lines;
    int error_line = 0;  // the line of the first fault (1 from the start), 0 for none
    std::string error;   // what is wrong there
};

StationsCsv read_stations_csv(std::string_view text);

}  // namespace zorp

/*
 * Checks the reader of a CSV list of stations and the range check for their coordinates. Each text
 * goes through read_stations_csv, which returns either the stations with error_line 0, or an error
 * with its line number and no stations. The tables of cases mark the edges of what is accepted,
 * and the last test calls station_range_fault directly to fix its messages and their order.
 */
#include "formats/stations_csv.h"

#include <gtest/gtest.h>

namespace zorp {
namespace {

const std::string kHeader = "name,latitude,longitude,altitude_m\n";

// Names are compared exactly and numbers to within a few units in the last place, since a
// longitude may have been computed by subtracting 360.
TEST(StationsCsv, ReadsStations) {
    struct Case {
        std::string text;
        std::vector<StationPlace> want;
    };
    // Longitudes come out in -180 to 180: 350 becomes 350 - 360 = -10 and 360 becomes 0, while 180
    // and -180 stay as given. The altitude cases stop just inside the limits because the limits
    // themselves are refused.
    const Case cases[] = {
        {kHeader + "MUC,48.15,11.58,520\n", {{"MUC", 48.15, 11.58, 520}}},
        // A byte-order mark (spreadsheets' "CSV UTF-8"), CR LF, blank lines.
        {"\xEF\xBB\xBF" "name,latitude,longitude,altitude_m\r\nMUC,48.15,11.58,520\r\n\r\nSAO,-23.55,-46.63,760\r\n",
         {{"MUC", 48.15, 11.58, 520}, {"SAO", -23.55, -46.63, 760}}},
        // Blanks around the header's names and the numbers; a quoted name with a comma; + signs.
        {" name , latitude,longitude ,altitude_m\n\"Club, Delft\", +52.0 , 4.4,  0\n", {{"Club, Delft", 52, 4.4, 0}}},
        // A longitude above 180 counts west of 360.
        {kHeader + "W,0,350,0\nE,0,360,0\n", {{"W", 0, -10, 0}, {"E", 0, 0, 0}}},
        // The limits themselves.
        {kHeader + "N,90,-180,99999.9\nS,-90,180,-11999.9\n", {{"N", 90, -180, 99999.9}, {"S", -90, 180, -11999.9}}},
        // Names as they are, bytes that are not UTF-8 too.
        {kHeader + "Caf\xe9,1,2,3\n", {{"Caf\xe9", 1, 2, 3}}},
    };
    for (const Case& c : cases) {
        const StationsCsv r = read_stations_csv(c.text);
        EXPECT_EQ(r.error_line, 0) << c.text << r.error;
        // Asserted, not expected, because the loop below indexes both lists by the same i.
        ASSERT_EQ(r.stations.size(), c.want.size()) << c.text;
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(r.stations[i].name, c.want[i].name);
            EXPECT_DOUBLE_EQ(r.stations[i].latitude_deg, c.want[i].latitude_deg) << c.text;
            EXPECT_DOUBLE_EQ(r.stations[i].longitude_east_deg, c.want[i].longitude_east_deg) << c.text;
            EXPECT_DOUBLE_EQ(r.stations[i].altitude_m, c.want[i].altitude_m) << c.text;
        }
    }
}

// Each case gives the line to be blamed and a part of the message that must appear in it.
TEST(StationsCsv, RefusesWithTheLine) {
    struct Case {
        std::string text;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"", 1, "no header"},
        {"\n\n", 1, "no header"},
        {"name,lat,lon,alt\nA,1,2,3\n", 1, "the header must be"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF" + kHeader, 1, "the header must be"},  // one mark only
        {kHeader, 1, "no stations"},
        {kHeader + "A,1,2\n", 2, "4 fields"},
        {kHeader + "A,1,2,3,4\n", 2, "4 fields"},
        {kHeader + "\n\nA,1,2,3\nB,x,2,3\n", 5, "the latitude is not a number"},
        {kHeader + "A,1,,3\n", 2, "the longitude is not a number"},
        {kHeader + "A,1,2,3 m\n", 2, "the altitude is not a number"},
        {kHeader + "A,nan,2,3\n", 2, "the latitude is not a number"},
        {kHeader + "A,1,inf,3\n", 2, "the longitude is not a number"},
        {kHeader + "A,1,2,1e400\n", 2, "the altitude is not a number"},
        {kHeader + "A,1000,2,3\n", 2, "the latitude 1000 lies outside -90 to 90"},
        {kHeader + "A,-90.0001,2,3\n", 2, "the latitude"},
        {kHeader + "A,1,360.5,3\n", 2, "the longitude 360.5 lies outside -180 to 360"},
        {kHeader + "A,1,-180.5,3\n", 2, "the longitude"},
        {kHeader + "A,1,2,1e300\n", 2, "the altitude 1e+300 m lies outside -12000 to 100000 m"},
        {kHeader + "A,1,2,100000\n", 2, "the altitude"},
        {kHeader + "A,1,2,-12000\n", 2, "the altitude"},
        {kHeader + "\"A,1,2,3\n", 2, "quoted field not closed"},
        {kHeader + "\"A\"x,1,2,3\n", 2, "text after the closing quote"},
    };
    for (const Case& c : cases) {
        const StationsCsv r = read_stations_csv(c.text);
        EXPECT_EQ(r.error_line, c.line) << c.text;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << c.text << " -> " << r.error;
        // Holds even where a good row came before the bad one, as with A before B: a caller gets
        // no partial list.
        EXPECT_TRUE(r.stations.empty()) << c.text;
    }
}

// --at, the stations file and the station file share these limits.
TEST(StationsCsv, RangeFaultNamesTheFirstValueOutOfRange) {
    // An empty string means no fault. Latitude is checked first, then longitude, then altitude, so
    // 91, 400, 1e6 reports the latitude alone. The ends of the latitude and longitude ranges are
    // allowed, but an altitude of exactly -12000 is not.
    EXPECT_EQ(station_range_fault(0, 0, 0), "");
    EXPECT_EQ(station_range_fault(90, 360, 99999), "");
    EXPECT_EQ(station_range_fault(91, 400, 1e6), "the latitude 91 lies outside -90 to 90");
    EXPECT_EQ(station_range_fault(0, 400, 1e6), "the longitude 400 lies outside -180 to 360");
    EXPECT_EQ(station_range_fault(0, 0, -12000), "the altitude -12000 m lies outside -12000 to 100000 m");
}

}  // namespace
}  // namespace zorp

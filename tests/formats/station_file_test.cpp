/*
 * Checks how a ground station record is written to and read from a small text file: an ID line, a
 * location line, then four numbers. Most tests push a Station through station_file_text and
 * parse_station_text and compare the fields or bytes. Bad number fields are reported through a
 * warnings string that the caller passes in, while a text that ends too soon throws FatalError.
 */
#include "formats/station_file.h"

#include <gtest/gtest.h>

#include "formats/errors.h"

namespace zorp {
namespace {

// Numbers stand in zones 14 characters wide, from offsets 0, 14, 28 and 42. A positive number has
// a blank where the sign would be, so 350 starts at 1 and 51.5 at 15, while -1 starts at 42
// itself.
TEST(StationFile, LineThreeColumns) {
    Station st{"G4XYZ", "London  UK", 350, 51.5, 100, -1};
    const std::string text = station_file_text(st);
    // The 4 skips "UK" and its CR LF, leaving the numbers' line.
    const std::string line3 = text.substr(text.find("UK\r\n") + 4);
    EXPECT_EQ(line3, " 350           51.5          100          -1 \r\n");
    EXPECT_EQ(line3.substr(1, 3), "350");
    EXPECT_EQ(line3.substr(15, 4), "51.5");
    EXPECT_EQ(line3.substr(29, 3), "100");
    EXPECT_EQ(line3.substr(42, 2), "-1");
    EXPECT_EQ(text.substr(0, 19), "G4XYZ\r\nLondon  UK\r\n");
}

TEST(StationFile, RoundTrip) {
    // The ID holds a comma and quotes and the location starts with a blank: both lines must be
    // taken whole, not split or trimmed as fields.
    Station st{"DL0ABC, \"club\"", " Munich  Observatory", 348.42f, -48.15f, -32768, 5.5f};
    Station back;
    std::string warnings;
    parse_station_text(back, station_file_text(st), "ZORPGRND.DAT", warnings);
    EXPECT_EQ(back.station_id, st.station_id);
    EXPECT_EQ(back.station_location, st.station_location);
    EXPECT_EQ(back.west_longitude, st.west_longitude);
    EXPECT_EQ(back.latitude, st.latitude);
    EXPECT_EQ(back.height_m, st.height_m);
    EXPECT_EQ(back.utc_correction, st.utc_correction);
    EXPECT_TRUE(warnings.empty());
}

TEST(StationFile, HandWrittenNumbersAndBadFields) {
    Station st;
    std::string warnings;
    // Numbers may be separated by commas or line ends. The comma before the CR LF must not count
    // as an extra empty field, and the last number needs no line end.
    parse_station_text(st, "LU1ABC\r\nBuenos Aires  Argentina\r\n58.38,-34.6,\r\n25.5\n3", "ZORPGRND.DAT", warnings);
    EXPECT_EQ(st.west_longitude, 58.38f);
    EXPECT_EQ(st.latitude, -34.6f);
    EXPECT_EQ(st.height_m, 26);  // rounded, half to even
    EXPECT_EQ(st.utc_correction, 3.0f);
    EXPECT_TRUE(warnings.empty());

    // Reuses st, so the latitude must be overwritten with 0 rather than keep -34.6. The bad word
    // uses up its own field: 3 still lands in the height.
    parse_station_text(st, "X\nY\n1 north 3 4\n", "ZORPGRND.DAT", warnings);
    EXPECT_EQ(st.latitude, 0);
    EXPECT_EQ(st.height_m, 3);
    EXPECT_EQ(warnings, "Warning:  ZORPGRND.DAT: the latitude field holds no valid number; it reads as 0.\n");
}

TEST(StationFile, EndsBeforeTheNumbers) {
    Station st;
    std::string warnings;
    // No text at all, an ID alone, and three numbers where four are needed.
    for (const char* text : {"", "ID\r\n", "ID\r\nLOC\r\n1 2 3"}) {
        try {
            parse_station_text(st, text, "ZORPGRND.DAT", warnings);
            // FAIL() returns from the test rather than throwing, so the catch below cannot hide a
            // missing exception.
            FAIL() << text;
        } catch (const FatalError& e) {
            EXPECT_STREQ(e.what(), "Input past end of file: ZORPGRND.DAT");
        }
    }
}

TEST(StationTitle, TrimmedParts) {
    // Outer blanks go and one blank joins the parts, but the two blanks inside the location stay.
    Station st{"  G4XYZ ", " London  UK  ", 0, 0, 0, 0};
    EXPECT_EQ(station_title(st), "G4XYZ London  UK");
}

}  // namespace
}  // namespace zorp

namespace zorp {
namespace {

// Numbers are saved as printed, with 7 significant digits: a value that needs
// more comes back rounded, and from then on it saves to the same bytes.
TEST(StationFile, SavedFileIsStableAfterOneRoundTrip) {
    Station st;
    std::string warnings;
    // The latitude has ten digits, so the first save shortens it to -30.61361. Saving that again
    // must change nothing.
    parse_station_text(st, "LU1ABC\r\nBuenos Aires\r\n58.38,-30.61361234,25,3\r\n", "ZORPGRND.DAT", warnings);
    const std::string first = station_file_text(st);
    Station back;
    parse_station_text(back, first, "ZORPGRND.DAT", warnings);
    EXPECT_EQ(station_file_text(back), first);
    // A tolerance is needed because the float read back is not exactly the decimal.
    EXPECT_NEAR(back.latitude, -30.61361, 1e-5);
}

}  // namespace
}  // namespace zorp

namespace zorp {
namespace {

TEST(StationFile, LongLinesStayWhole) {
    // Lines of 300 and 400 characters must not be cut or wrapped, since the numbers are found by
    // what follows the second line.
    Station st{std::string(300, 'I'), std::string(400, 'L'), 1, 2, 3, 4};
    Station back;
    std::string warnings;
    parse_station_text(back, station_file_text(st), "ZORPGRND.DAT", warnings);
    EXPECT_EQ(back.station_id, st.station_id);
    EXPECT_EQ(back.station_location, st.station_location);
    EXPECT_EQ(back.utc_correction, 4);
    EXPECT_TRUE(warnings.empty());
}

}  // namespace
}  // namespace zorp

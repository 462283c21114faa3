/*
 * Checks the reader that fills a Catalogue from the text of a classic element file. Most tests
 * build their input with group(), which lays out a name line and two element lines by column, and
 * then look at the returned count and warnings and at the catalogue's parallel arrays. Those
 * arrays are indexed from 1, so the first set read is at [1]. The final test reads the sample file
 * from the source tree.
 */
#include "data/catalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/errors.h"

namespace zorp {
namespace {

// One element group; the name line may carry trailing blanks.
std::string group(const std::string& name, const std::string& epoch = "91123.45678901",
                  const std::string& ecc = "0011896", const std::string& mm = "14.12993542",
                  const std::string& rev = "13311") {
    std::string l1 = "1 19531U 88089A   " + epoch + "  .00000000  00000-0  00000-0 0  9991";
    std::string l2 = "2 19531  98.9712 143.2208 " + ecc + " 187.3671 172.7125 " + mm + rev + "9";
    return name + "\r\n" + l1 + "\r\n" + l2 + "\r\n";
}

// The epoch 91123.45678901 splits into year 91 and day 123.45678901. The mean motion and the orbit
// number touch in the text, 14.12993542133119, so only their columns can separate them.
TEST(ElementReader, ReadsTheFieldsByColumn) {
    Catalogue cat;
    const auto r = read_elements_text(cat, group("NOAA-11     "), "ZORP.TLE");
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(cat.sat_name[1], "NOAA-11     ");  // trailing blanks kept
    EXPECT_EQ(cat.epoch_year[1], 91);
    EXPECT_EQ(cat.epoch_day[1], 123.45678901);
    EXPECT_EQ(cat.inclination[1], 98.9712);
    EXPECT_EQ(cat.raan[1], 143.2208);
    EXPECT_EQ(cat.eccentricity[1], 0.0011896);
    EXPECT_EQ(cat.arg_perigee[1], 187.3671);
    EXPECT_EQ(cat.mean_anomaly[1], 172.7125);
    EXPECT_EQ(cat.mean_motion[1], 14.12993542);
    EXPECT_EQ(cat.epoch_orbit[1], 13311);  // the checksum in column 69 is not part of it
    EXPECT_TRUE(r.warnings.empty());
}

// The eccentricity has no decimal point in the file: 0012345 means 0.0012345. A blank field gives
// 0 as well, without an error.
TEST(ElementReader, ImpliedPointEccentricityAndBadFields) {
    Catalogue cat;
    read_elements_text(cat, group("A", "91123.45678901", "0012345") + group("B", "91123.5", "       ") +
                                group("C", "xx123.5", "abcdefg"),
                       "ZORP.TLE");
    EXPECT_EQ(cat.eccentricity[1], 0.0012345);
    EXPECT_LT(cat.eccentricity[1], 0.01);
    EXPECT_EQ(cat.eccentricity[2], 0);
    EXPECT_EQ(cat.epoch_year[3], 0);  // text where a number should be reads as 0
    EXPECT_EQ(cat.eccentricity[3], 0);
}

// Reading stops after 17 sets, at a blank name line or at the end of the text. One catalogue
// serves all the calls, and each count covers its own call alone.
TEST(ElementReader, CapacityBlankNameAndLineEnds) {
    std::string twenty;
    for (int i = 1; i <= 20; ++i) twenty += group("SAT" + std::to_string(i));
    Catalogue cat;
    EXPECT_EQ(read_elements_text(cat, twenty, "ZORP.TLE").count, 17);
    EXPECT_EQ(cat.sat_name[17], "SAT17");

    EXPECT_EQ(read_elements_text(cat, "", "ZORP.TLE").count, 0);
    EXPECT_EQ(read_elements_text(cat, group("A") + "   \r\n" + group("B"), "ZORP.TLE").count, 1);
    EXPECT_EQ(read_elements_text(cat, group("A") + "\r\n", "ZORP.TLE").count, 1);

    // LF line ends, a last line without a line end, and a code 26 ending the file.
    std::string lf = group("A") + group("B");
    for (size_t p; (p = lf.find('\r')) != std::string::npos;) lf.erase(p, 1);
    EXPECT_EQ(read_elements_text(cat, lf, "ZORP.TLE").count, 2);
    // Now the text ends on the checksum digit itself, and the orbit number in front of it must
    // still be read whole.
    lf.pop_back();
    EXPECT_EQ(read_elements_text(cat, lf, "ZORP.TLE").count, 2);
    EXPECT_EQ(cat.epoch_orbit[2], 13311);
    EXPECT_EQ(read_elements_text(cat, group("A") + "\x1a" + group("B"), "ZORP.TLE").count, 1);
}

// Once a name line has been read, both element lines must follow. The first text stops after the
// name B, the second after B's first element line, which is cut out of g between its first and
// second line ends.
TEST(ElementReader, TruncatedGroupIsFatal) {
    Catalogue cat;
    const std::string g = group("A");
    const std::string name_only = g + "B\r\n";
    const std::string one_line = name_only + g.substr(g.find('\n') + 1, g.find('\n', g.find('\n') + 1) - g.find('\n'));
    for (const std::string& text : {name_only, one_line}) {
        try {
            read_elements_text(cat, text, "ZORP.TLE");
            FAIL() << "no error";
        } catch (const FatalError& e) {
            EXPECT_STREQ(e.what(), "Input past end of file: ZORP.TLE");
        }
    }
}

// The skipped set takes no slot, so C moves up to 2. Its name is trimmed for the warning, although
// stored names keep their blanks.
TEST(ElementReader, SetWithoutMeanMotionIsSkipped) {
    Catalogue cat;
    const auto r = read_elements_text(cat, group("A") + group(" DEAD  ", "91123.5", "0011896", "           ") + group("C"),
                                      "ZORP.TLE");
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(cat.sat_name[2], "C");
    EXPECT_EQ(r.warnings, "Warning:  Elements for satellite DEAD have no mean motion.\n");
}

TEST(ElementReader, TheSampleFile) {
    std::ifstream f(std::string(ZORP_SOURCE_DIR) + "/sample/ZORP.TLE", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    Catalogue cat;
    const auto r = read_elements_text(cat, ss.str(), "ZORP.TLE");
    // An unopened file gives an empty text and count 0, so this stops the test before the checks
    // on single sets.
    ASSERT_EQ(r.count, 17);
    EXPECT_EQ(cat.sat_name[1], "ISS (ZARYA)");
    EXPECT_EQ(cat.epoch_year[1], 18);
    EXPECT_EQ(cat.epoch_day[1], 20.89808844);
    EXPECT_EQ(cat.mean_motion[1], 15.5419008);
    EXPECT_EQ(cat.epoch_orbit[1], 9561);
    EXPECT_EQ(cat.eccentricity[1], 0.0003646);
    for (int i = 1; i <= 17; ++i) EXPECT_GT(cat.mean_motion[i], 0.9) << cat.sat_name[i];
}

}  // namespace
}  // namespace zorp

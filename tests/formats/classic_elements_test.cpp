/*
 * Checks the reader that turns a classic element file into a list of ElementSet values. The first
 * half builds groups by column and looks at the classic fields, the 17-set limit and the fatal
 * error for a cut-off group, mostly through a shared result that each read replaces. The second
 * half uses one real pair of element lines to check the full elements kept beside the classic
 * ones, the accepted ways of naming a set, and the exact warnings for text left unread.
 */
#include "formats/classic_elements.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "formats/errors.h"

namespace zorp {
namespace {

// The latest result, shared by the tests above the second namespace block. Each test reads its own
// text before looking at it, so their order doesn't matter.
ClassicElementFile cat;

// Replaces cat as well as returning the size, so checks on cat must come before the next call. If
// the reader throws, the assignment doesn't happen and cat keeps the previous result.
size_t count(std::string_view text) {
    cat = read_elements_text(text, "ZORP.TLE");
    return cat.sets.size();
}

// One element group; the name line may carry trailing blanks.
std::string group(const std::string& name, const std::string& epoch = "91123.45678901",
                  const std::string& ecc = "0011896", const std::string& mm = "14.12993542",
                  const std::string& rev = "13311") {
    // The arguments are pasted in without padding, so each must fill its columns; a blank field is
    // passed as a string of spaces, 7 for the eccentricity or 11 for the mean motion.
    std::string l1 = "1 19531U 88089A   " + epoch + "  .00000000  00000-0  00000-0 0  9991";
    std::string l2 = "2 19531  98.9712 143.2208 " + ecc + " 187.3671 172.7125 " + mm + rev + "9";
    return name + "\r\n" + l1 + "\r\n" + l2 + "\r\n";
}

// The list counts from 0. The classic epoch year stays at the two digits of the file, 91, and the
// eccentricity gets its implied leading point.
TEST(ElementReader, ReadsTheFieldsByColumn) {
    cat = read_elements_text(group("NOAA-11     "), "ZORP.TLE");
    ASSERT_EQ(cat.sets.size(), 1u);
    EXPECT_EQ(cat.sets[0].name, "NOAA-11     ");  // trailing blanks kept
    EXPECT_EQ(cat.sets[0].classic.epoch_year, 91);
    EXPECT_EQ(cat.sets[0].classic.epoch_day, 123.45678901);
    EXPECT_EQ(cat.sets[0].classic.inclination, 98.9712);
    EXPECT_EQ(cat.sets[0].classic.raan, 143.2208);
    EXPECT_EQ(cat.sets[0].classic.eccentricity, 0.0011896);
    EXPECT_EQ(cat.sets[0].classic.arg_perigee, 187.3671);
    EXPECT_EQ(cat.sets[0].classic.mean_anomaly, 172.7125);
    EXPECT_EQ(cat.sets[0].classic.mean_motion, 14.12993542);
    EXPECT_EQ(cat.sets[0].classic.epoch_orbit, 13311);  // the checksum in column 69 is not part of it
    EXPECT_TRUE(cat.warnings.empty());
}

// Unreadable fields don't reject a set: all three stay in the list, with 0 for the blank
// eccentricity, for abcdefg and for the year xx.
TEST(ElementReader, ImpliedPointEccentricityAndBadFields) {
    cat = read_elements_text(group("A", "91123.45678901", "0012345") + group("B", "91123.5", "       ") +
                                group("C", "xx123.5", "abcdefg"),
                       "ZORP.TLE");
    EXPECT_EQ(cat.sets[0].classic.eccentricity, 0.0012345);
    EXPECT_LT(cat.sets[0].classic.eccentricity, 0.01);
    EXPECT_EQ(cat.sets[1].classic.eccentricity, 0);
    EXPECT_EQ(cat.sets[2].classic.epoch_year, 0);  // text where a number should be reads as 0
    EXPECT_EQ(cat.sets[2].classic.eccentricity, 0);
}

// Twenty sets give 17, the last being SAT17. A blank name line ends the reading, so B after it
// isn't counted, and neither is B after code 26.
TEST(ElementReader, CapacityBlankNameAndLineEnds) {
    std::string twenty;
    for (int i = 1; i <= 20; ++i) twenty += group("SAT" + std::to_string(i));
    EXPECT_EQ(count(twenty), 17u);
    EXPECT_EQ(cat.sets[16].name, "SAT17");

    EXPECT_EQ(count(""), 0u);
    EXPECT_EQ(count(group("A") + "   \r\n" + group("B")), 1u);
    EXPECT_EQ(count(group("A") + "\r\n"), 1u);

    // LF line ends, a last line without a line end, and a code 26 ending the file.
    std::string lf = group("A") + group("B");
    // Each pass removes one CR until none is found, which leaves bare LF line ends.
    for (size_t p; (p = lf.find('\r')) != std::string::npos;) lf.erase(p, 1);
    EXPECT_EQ(count(lf), 2u);
    lf.pop_back();
    EXPECT_EQ(count(lf), 2u);
    EXPECT_EQ(cat.sets[1].classic.epoch_orbit, 13311);
    EXPECT_EQ(count(group("A") + "\x1a" + group("B")), 1u);
}

TEST(ElementReader, TruncatedGroupIsFatal) {
    const std::string g = group("A");
    const std::string name_only = g + "B\r\n";
    // The length is the distance between the first two line ends, so the piece is the first
    // element line with its own LF. The group then lacks just its second line.
    const std::string one_line = name_only + g.substr(g.find('\n') + 1, g.find('\n', g.find('\n') + 1) - g.find('\n'));
    for (const std::string& text : {name_only, one_line}) {
        try {
            cat = read_elements_text(text, "ZORP.TLE");
            FAIL() << "no error";
        } catch (const FatalError& e) {
            // Both cuts must give the same message, built from the file name passed in. Without an
            // exception, FAIL() above ends the test.
            EXPECT_STREQ(e.what(), "Input past end of file: ZORP.TLE");
        }
    }
}

// With its mean motion blank, the set is left out with a warning and C follows A directly. The
// reading goes on, unlike after a blank name line.
TEST(ElementReader, SetWithoutMeanMotionIsSkipped) {
    cat = read_elements_text(group("A") + group(" DEAD  ", "91123.5", "0011896", "           ") + group("C"),
                                      "ZORP.TLE");
    EXPECT_EQ(cat.sets.size(), 2u);
    EXPECT_EQ(cat.sets[1].name, "C");
    EXPECT_EQ(cat.warnings, "Warning:  Elements for satellite DEAD have no mean motion.\n");
}

TEST(ElementReader, TheSampleFile) {
    // Binary mode hands the reader the file's bytes unchanged, line ends included.
    std::ifstream f(std::string(ZORP_SOURCE_DIR) + "/sample/ZORP.TLE", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    cat = read_elements_text(ss.str(), "ZORP.TLE");
    ASSERT_EQ(cat.sets.size(), 17u);
    EXPECT_EQ(cat.sets[0].name, "ISS (ZARYA)");
    EXPECT_EQ(cat.sets[0].classic.epoch_year, 18);
    EXPECT_EQ(cat.sets[0].classic.epoch_day, 20.89808844);
    EXPECT_EQ(cat.sets[0].classic.mean_motion, 15.5419008);
    EXPECT_EQ(cat.sets[0].classic.epoch_orbit, 9561);
    EXPECT_EQ(cat.sets[0].classic.eccentricity, 0.0003646);
    for (const ElementSet& e : cat.sets) EXPECT_GT(e.classic.mean_motion, 0.9) << e.name;
}

}  // namespace
}  // namespace zorp

namespace zorp {
namespace {

// One real set shared by the tests below, kept without line ends so that each test can add LF or
// CR LF. Its columns must stay as they are.
constexpr const char* kL1 = "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992";
constexpr const char* kL2 = "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614";

// One pass fills both views of a set. The full elements have the four-digit year 2018 and the drag
// term 38550-4 read as 0.38550e-4; the classic orbit number is 9561, without the checksum 4 that
// follows it.
TEST(ClassicElementReader, KeepsTheFullElementsForTheNewModel) {
    const ClassicElementFile f = read_elements_text(std::string("ISS (ZARYA)\n") + kL1 + "\n" + kL2 + "\n", "ZORP.TLE");
    ASSERT_EQ(f.sets.size(), 1u);
    const ElementSet& e = f.sets[0];
    EXPECT_TRUE(e.has_full_elements);
    EXPECT_EQ(e.catalog_number, 25544);
    EXPECT_EQ(e.bstar, 0.3855e-4);
    EXPECT_EQ(e.epoch_year, 2018);
    EXPECT_EQ(e.classic.epoch_orbit, 9561);  // the classic fields as the classic reader reads them
    EXPECT_EQ(e.name, "ISS (ZARYA)");
}

// A set without a name line takes its catalogue number as its name. A "0 " prefix and a byte-order
// mark are removed, but trailing blanks stay, as in "ISS  ". The mixed text shows that the form is
// decided anew for each set.
TEST(ClassicElementReader, TwoLineSetsZeroPrefixesAndByteOrderMark) {
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    // No name line here, so a case can put its own in front or leave it out.
    const std::string set = std::string(kL1) + "\r\n" + kL2 + "\r\n";
    const Case cases[] = {
        {set + set, {"25544", "25544"}},                       // no name lines
        {"0 ISS (ZARYA)\r\n" + set, {"ISS (ZARYA)"}},          // "0 " before the name
        {"\xEF\xBB\xBFISS\r\n" + set, {"ISS"}},                // byte-order mark
        {"ISS  \r\n" + set + set + "0 ZARYA\n" + set, {"ISS  ", "25544", "ZARYA"}},  // mixed
    };
    for (const Case& c : cases) {
        const ClassicElementFile f = read_elements_text(c.text, "ZORP.TLE");
        std::vector<std::string> names;
        for (const ElementSet& e : f.sets) names.push_back(e.name);
        EXPECT_EQ(names, c.names) << c.text;
        EXPECT_TRUE(f.warnings.empty()) << f.warnings;
    }
}

TEST(ClassicElementReader, WarnsOfLinesLeftUnreadAndSetsLeftOut) {
    const std::string set = std::string("SAT\n") + kL1 + "\n" + kL2 + "\n";
    struct Case {
        std::string text;
        size_t sets;
        std::string warnings;
    };
    // Three sets beyond the 17 that are read. In the last case the cut-off set after them isn't
    // counted, so the warning still says 3, and it doesn't raise the fatal error that it would
    // within the first 17.
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += set;
    const Case cases[] = {
        {"\n" + set + set, 0, "Warning:  ZORP.TLE line 1 is blank: the 6 lines after it were not read.\n"},
        {set + "   \n" + set, 1, "Warning:  ZORP.TLE line 4 is blank: the 3 lines after it were not read.\n"},
        {set + "\n\n", 1, ""},  // blank lines at the end leave nothing unread
        {twenty, 17, "Warning:  ZORP.TLE holds 3 more element sets than the 17 read; they were left out.\n"},
        {twenty + "SAT\n" + kL1 + "\n", 17,  // a truncated set past the capacity is no error
         "Warning:  ZORP.TLE holds 3 more element sets than the 17 read; they were left out.\n"},
    };
    for (const Case& c : cases) {
        const ClassicElementFile f = read_elements_text(c.text, "ZORP.TLE");
        EXPECT_EQ(f.sets.size(), c.sets);
        // The whole text is compared, so an extra warning fails as well as a missing one.
        EXPECT_EQ(f.warnings, c.warnings);
    }
}

}  // namespace
}  // namespace zorp

/*
 * Checks the reading of two-line element sets: a known pair of lines goes through parse_tle_lines
 * and the resulting ElementSet is compared field by field. The later tests change single columns
 * of that pair, or build a new one, to separate warnings, which leave the result ok, from errors,
 * which refuse the set and name the line at fault. The checksum and catalogue number helpers are
 * also tested alone. The last test reads a whole fixture file and depends on the source directory
 * being defined at build time.
 */
#include "formats/tle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zorp {
namespace {

// The base text for the edits below. The offsets passed to replace and substr count from 0, while
// the columns in the messages count from 1, so offset 20 is column 21.
constexpr const char* kIssLine1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
constexpr const char* kIssLine2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";

// Doubles are compared exactly, so each field must convert to the same value as the literal here.
// Two fields have an implied decimal point: 0006703 reads as 0.0006703 and -11606-4 as
// -0.11606e-4.
TEST(Tle, ReadsEveryFieldOfAKnownSet) {
    ElementSet e;
    const TleResult r = parse_tle_lines(kIssLine1, kIssLine2, e);
    ASSERT_TRUE(r.ok) << r.error.reason;
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(e.catalog_number, 25544);
    EXPECT_EQ(e.classification, 'U');
    EXPECT_EQ(e.international_designator, "98067A");
    EXPECT_EQ(e.epoch_year, 2008);
    EXPECT_EQ(e.epoch_day, 264.51782528);
    EXPECT_EQ(e.mean_motion_dot, -0.00002182);
    EXPECT_EQ(e.mean_motion_ddot, 0.0);
    EXPECT_EQ(e.bstar, -0.11606e-4);
    EXPECT_EQ(e.element_set_number, 292);
    EXPECT_EQ(e.inclination, 51.6416);
    EXPECT_EQ(e.raan, 247.4627);
    EXPECT_EQ(e.eccentricity, 0.0006703);
    EXPECT_EQ(e.arg_perigee, 130.5360);
    EXPECT_EQ(e.mean_anomaly, 325.0288);
    EXPECT_EQ(e.mean_motion, 15.72125391);
    EXPECT_EQ(e.rev_at_epoch, 56353);
    EXPECT_TRUE(e.has_full_elements);
    EXPECT_EQ(e.classic.epoch_year, 8);
    EXPECT_EQ(e.classic.epoch_orbit, 56353);
}

TEST(Tle, ChecksumAndCatalogueNumbers) {
    EXPECT_EQ(tle_checksum(kIssLine1), 7);
    EXPECT_EQ(tle_checksum(kIssLine2), 7);
    struct Case {
        const char* field;
        bool ok;
        int32_t value;
    } cases[] = {{"25544", true, 25544}, {"    5", true, 5},     {"A0000", true, 100000},
                 {"H9999", true, 179999}, {"J0000", true, 180000}, {"P0001", true, 230001},
                 {"Z9999", true, 339999}, {"I0000", false, 0},     {"O1234", false, 0},
                 {"a0000", false, 0},     {"2554X", false, 0},     {"     ", false, 0}};
    for (const Case& c : cases) {
        int32_t v = -1;
        EXPECT_EQ(parse_catalog_number(c.field, v), c.ok) << c.field;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.field;
        }
    }
}

TEST(Tle, AlphaFiveSet) {
    std::string l1 = "1 A0001U 26150A   26190.50000000  .00000000  00000-0  00000-0 0  9990";
    std::string l2 = "2 A0001  97.5000 100.0000 0001000  90.0000 270.0000 15.00000000   100";
    // The final 0 of both lines is a placeholder. It is replaced by the computed digit, otherwise
    // the set could read with checksum warnings.
    l1[68] = char('0' + tle_checksum(l1));
    l2[68] = char('0' + tle_checksum(l2));
    ElementSet e;
    const TleResult r = parse_tle_lines(l1, l2, e);
    ASSERT_TRUE(r.ok) << r.error.reason;
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(e.catalog_number, 100001);
    EXPECT_EQ(e.epoch_year, 2026);
}

TEST(Tle, WrongChecksumIsAWarningNotAnError) {
    std::string l2 = kIssLine2;
    l2[68] = '3';
    ElementSet e;
    const TleResult r = parse_tle_lines(kIssLine1, l2, e);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].line, 2);
    EXPECT_EQ(r.warnings[0].reason, "checksum is 7, column 69 holds 3");
}

TEST(Tle, RefusedLines) {
    struct Case {
        std::string l1, l2;
        int line;
        const char* reason;
    } cases[] = {
        {"", kIssLine2, 1, "not line 1 of an element set"},
        {kIssLine1, "3 25544", 2, "not line 2 of an element set"},
        {kIssLine1, std::string(kIssLine2).replace(2, 5, "25545"), 2,
         "catalogue number differs from line 1"},
        {std::string(kIssLine1).replace(20, 3, "2x4"), kIssLine2, 1,
         "epoch day (columns 21-32) unreadable"},
        {kIssLine1, std::string(kIssLine2).replace(26, 7, "00 6703"), 2,
         "eccentricity (columns 27-33) unreadable"},
        {kIssLine1, std::string(kIssLine2).replace(52, 11, "    0.00000"), 2,
         "mean motion (columns 53-63) unreadable"},
        {std::string(kIssLine1).replace(53, 8, "-1160a-4"), kIssLine2, 1,
         "drag term (columns 54-61) unreadable"},
        {std::string(kIssLine1).substr(0, 40), kIssLine2, 1, "line 1 has 40 columns, at least 64 needed"},
        {kIssLine1, std::string(kIssLine2).substr(0, 67) + "  \r", 2, "line 2 has 67 columns, at least 68 needed"},
    };
    // The name set beforehand must survive a refusal, and the set must not be marked as complete.
    for (const Case& c : cases) {
        ElementSet e;
        e.name = "KEEP";
        const TleResult r = parse_tle_lines(c.l1, c.l2, e);
        EXPECT_FALSE(r.ok) << c.reason;
        EXPECT_EQ(r.error.line, c.line) << c.reason;
        EXPECT_EQ(r.error.reason, c.reason);
        EXPECT_FALSE(e.has_full_elements);
        EXPECT_EQ(e.name, "KEEP");
    }
}

// Every set of the standard SGP4 verification file (tests/core/fixtures)
// reads, with the values its own reader takes.
TEST(Tle, VerificationFileReads) {
    std::ifstream in(ZORP_SOURCE_DIR "/tests/core/fixtures/SGP4-VER.TLE");
    ASSERT_TRUE(in) << "tests/core/fixtures/SGP4-VER.TLE is missing";
    std::string line, l1;
    int sets = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '1') {
            l1 = line;
            continue;
        }
        if (line[0] != '2') continue;
        ElementSet e;
        const TleResult r = parse_tle_lines(l1, line, e);
        EXPECT_TRUE(r.ok) << l1 << " / " << r.error.reason;
        ++sets;
    }
    // Without the count, a file holding no sets would pass.
    EXPECT_EQ(sets, 33);
}

}  // namespace
}  // namespace zorp

#include "formats/catalogue_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "formats/element_reader.h"
#include "formats/tle.h"
#include "formats/tle_writer.h"

namespace zorp {
namespace {

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(ZORP_SOURCE_DIR) + "/tests/formats/fixtures/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<ElementSet> catalogue_2018() { return read_element_text(fixture("catalogue-2018.tle"), "c").sets; }

// Written back, the 979 sets of the 2018 catalogue read as the same values,
// with right checksums; a set the services write in the usual columns is the
// same bytes (the catalogue also holds other spellings of a zero drag term
// and zero-padded angles, which read the same).
TEST(TleWriter, TheCatalogueWrittenBackReadsTheSame) {
    const std::vector<ElementSet> sets = catalogue_2018();
    ASSERT_EQ(sets.size(), 979u);
    std::vector<std::string> skipped;
    const std::string text = three_line_text(sets, &skipped);
    EXPECT_TRUE(skipped.empty());
    const ElementFileResult back = read_element_text(text, "written");
    EXPECT_TRUE(back.warnings.empty());
    EXPECT_TRUE(back.errors.empty());
    ASSERT_EQ(back.sets.size(), sets.size());
    for (size_t i = 0; i < sets.size(); ++i) {
        const ElementSet &a = sets[i], &b = back.sets[i];
        SCOPED_TRACE(a.name);
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.catalog_number, a.catalog_number);
        EXPECT_EQ(b.classification, a.classification);
        EXPECT_EQ(b.international_designator, a.international_designator);
        EXPECT_EQ(b.element_set_number, a.element_set_number);
        EXPECT_EQ(b.ephemeris_type, a.ephemeris_type);
        EXPECT_EQ(b.epoch_year, a.epoch_year);
        EXPECT_EQ(b.epoch_day, a.epoch_day);
        for (auto f : {&ElementSet::inclination, &ElementSet::raan, &ElementSet::eccentricity, &ElementSet::arg_perigee,
                       &ElementSet::mean_anomaly, &ElementSet::mean_motion, &ElementSet::mean_motion_dot,
                       &ElementSet::mean_motion_ddot, &ElementSet::bstar})
            EXPECT_EQ(b.*f, a.*f);
        EXPECT_EQ(b.rev_at_epoch, a.rev_at_epoch);
    }
    EXPECT_NE(text.find("ISS (ZARYA)\n"
                        "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992\n"
                        "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n"),
              std::string::npos);
}

// The values that need rounding or Alpha-5, each read back by the reader.
TEST(TleWriter, FieldsReadBack) {
    ElementSet e = catalogue_2018().front();
    struct Case {
        int32_t number;
        const char* field;
    };
    for (const Case& k : {Case{0, "00000"}, Case{99999, "99999"}, Case{100000, "A0000"}, Case{181234, "J1234"},
                          Case{339999, "Z9999"}}) {
        std::string f;
        ASSERT_TRUE(catalog_number_field(k.number, f));
        EXPECT_EQ(f, k.field);
        int32_t back = -1;
        ASSERT_TRUE(parse_catalog_number(f, back));
        EXPECT_EQ(back, k.number);
    }
    std::string f;
    EXPECT_FALSE(catalog_number_field(340000, f));

    e.catalog_number = 270001;
    e.bstar = -0.000999996;    // rounds to -0.10000e-2
    e.mean_motion_dot = -2.5e-9;  // rounds to zero: no minus sign
    e.mean_motion_ddot = 1.23456e-7;
    e.epoch_day = 20.999999999;  // rounds up to day 21
    e.international_designator = "18099BZZ";
    std::string l1, l2, reason;
    ASSERT_TRUE(tle_lines(e, l1, l2, reason)) << reason;
    EXPECT_EQ(l1.size(), 69u);
    EXPECT_EQ(l2.size(), 69u);
    EXPECT_EQ(l1.substr(2, 5), "T0001");
    EXPECT_EQ(l1.substr(18, 14), "18021.00000000");
    EXPECT_EQ(l1.substr(33, 10), " .00000000");
    EXPECT_EQ(l1.substr(44, 8), " 12346-6");
    EXPECT_EQ(l1.substr(53, 8), "-10000-2");
    ElementSet back;
    const TleResult r = parse_tle_lines(l1, l2, back);
    ASSERT_TRUE(r.ok) << r.error.reason;
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(back.catalog_number, 270001);
    EXPECT_DOUBLE_EQ(back.bstar, -0.001);

    // A name of one line, whatever the source's name held.
    e.name = " BAD\nNAME\r ";
    const ElementFileResult written = read_element_text(three_line_text({e}), "w");
    ASSERT_EQ(written.sets.size(), 1u);
    EXPECT_EQ(written.sets[0].name, "BAD?NAME?");
    // Names that read as element lines, or that begin with the name line's
    // own "0 ", come back as they were (the fuzz target's round trip).
    for (const char* name : {"1 25544U 98067A   18020.89808844", "2 25544  51.6424", "0 ZERO", "1", "2", "0"}) {
        e.name = name;
        const ElementFileResult again = read_element_text(three_line_text({e}), "w");
        EXPECT_TRUE(again.errors.empty()) << name << ": " << (again.errors.empty() ? "" : again.errors[0].text());
        ASSERT_EQ(again.sets.size(), 1u) << name;
        EXPECT_EQ(again.sets[0].name, name);
    }

    e.eccentricity = 1.0;
    EXPECT_FALSE(tle_lines(e, l1, l2, reason));
    EXPECT_NE(reason.find("eccentricity"), std::string::npos);
}

TEST(Catalogue, TheNewestSetOfEachNumberWins) {
    auto set = [](const char* name, int32_t number, int year, double day) {
        ElementSet e;
        e.name = name;
        e.catalog_number = number;
        e.epoch_year = year;
        e.epoch_day = day;
        return e;
    };
    const std::vector<ElementSet> merged = newest_of_each({
        set("B old", 20, 2018, 300.5),
        set("A", 10, 2018, 1),
        set("B new", 20, 2019, 1.25),  // a later year beats a later day
        set("B older", 20, 2018, 360),
        set("C first", 30, 2018, 5),
        set("C second", 30, 2018, 5),  // one epoch: the later in the list
    });
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].name, "A");
    EXPECT_EQ(merged[1].name, "B new");
    EXPECT_EQ(merged[2].name, "C second");
}

TEST(Catalogue, RefreshKeepsOrderNamesAndLineEnds) {
    const std::string old = fixture("refresh-3.tle");
    const std::vector<ElementSet> catalogue = catalogue_2018();
    const RefreshResult r = refresh_element_text(old, catalogue);
    EXPECT_EQ(r.sets, 3);
    EXPECT_EQ(r.renewed, 1);
    EXPECT_EQ(r.missing, std::vector<std::string>{"NOT IN THE CATALOGUE"});
    // AO-7's lines are the catalogue's; the rest of the file is byte for byte the same.
    std::string want = old;
    const std::string old1 = "1 07530U 74089B   18015.00000000 -.00000031  00000-0  83259-4 0  9994";
    const std::string new1 = "1 07530U 74089B   18020.92882759 -.00000031  00000-0  83259-4 0  9990";
    ASSERT_NE(want.find(old1), std::string::npos);
    want.replace(want.find(old1), old1.size(), new1);
    EXPECT_EQ(r.text, want);
    // A second refresh changes nothing.
    const RefreshResult again = refresh_element_text(r.text, catalogue);
    EXPECT_EQ(again.renewed, 0);
    EXPECT_EQ(again.text, r.text);
}

// A two-line file: the sets not found are named by their numbers.
TEST(Catalogue, RefreshOfATwoLineFile) {
    const std::string old = fixture("refresh-3.tle");
    std::string two_line;
    std::istringstream in(old);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("1 ", 0) == 0 || line.rfind("2 ", 0) == 0) two_line += line + "\n";
    const RefreshResult r = refresh_element_text(two_line, catalogue_2018());
    EXPECT_EQ(r.sets, 3);
    EXPECT_EQ(r.renewed, 1);
    EXPECT_EQ(r.missing, std::vector<std::string>{"99998"});
}

TEST(Catalogue, WatchChoosesAtMostTheCapacity) {
    const std::vector<ElementSet> catalogue = newest_of_each(catalogue_2018());
    std::string text, error;
    ASSERT_TRUE(watch_text(catalogue, {"AO-91", "ISS", "NOAA 19", "7530"}, 17, text, error)) << error;
    const ElementFileResult r = read_element_text(text, "w");
    ASSERT_EQ(r.sets.size(), 4u);
    EXPECT_EQ(r.sets[0].name, "FOX-1B (AO-91)");  // in the order named
    EXPECT_EQ(r.sets[1].name, "ISS (ZARYA)");
    EXPECT_EQ(r.sets[2].name, "NOAA 19");
    EXPECT_EQ(r.sets[3].name, "OSCAR 7 (AO-7)");
    EXPECT_NE(text.find("(AO-91)\r\n1 "), std::string::npos);  // the classic file's CR LF

    // "NOAA" begins many names; "SL-16 R/B" names 19 sets.
    EXPECT_FALSE(watch_text(catalogue, {"NOAA"}, 17, text, error));
    EXPECT_NE(error.find("beginning of"), std::string::npos) << error;
    EXPECT_FALSE(watch_text(catalogue, {"SL-16 R/B"}, 17, text, error));
    EXPECT_NE(error.find("at most 17"), std::string::npos) << error;
    std::vector<std::string> seventeen;
    for (int i = 0; i < 17; ++i) seventeen.push_back(std::to_string(catalogue[size_t(i)].catalog_number));
    ASSERT_TRUE(watch_text(catalogue, seventeen, 17, text, error)) << error;
    EXPECT_EQ(read_element_text(text, "w").sets.size(), 17u);
    seventeen.push_back("ISS");
    EXPECT_FALSE(watch_text(catalogue, seventeen, 17, text, error));
}

}  // namespace
}  // namespace zorp

#include "formats/selection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "formats/element_reader.h"

namespace zorp {
namespace {

const std::vector<ElementSet>& catalogue_2018() {
    static const std::vector<ElementSet> sets = [] {
        std::ifstream in(std::string(ZORP_SOURCE_DIR) + "/tests/formats/fixtures/catalogue-2018.tle", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return read_element_text(s.str(), "catalogue-2018.tle").sets;
    }();
    return sets;
}

std::vector<std::string> chosen_names(const std::vector<ElementSet>& sets, const SatelliteChoice& c) {
    std::vector<std::string> out;
    for (size_t i : c.sets) out.push_back(sets[i].name);
    return out;
}

TEST(Designations, OfTheNamesOperatorsUse) {
    using V = std::vector<std::string>;
    EXPECT_EQ(designations_of("ISS (ZARYA)"), (V{"ISS", "ZARYA"}));
    EXPECT_EQ(designations_of("FOX-1B (AO-91)"), (V{"FOX-1B", "AO-91"}));
    EXPECT_EQ(designations_of("NOAA 1 [-]"), (V{"NOAA 1"}));
    EXPECT_EQ(designations_of("OSCAR 10/AO-10"), (V{"AO-10"}));
    EXPECT_EQ(designations_of("CAS-4A (ZHUHAI-1 01/CAS-4A)"), (V{"CAS-4A", "ZHUHAI-1 01/CAS-4A"}));
    // "R/B" (a rocket body) carries no designation "B".
    EXPECT_EQ(designations_of("SL-3 R/B"), V{});
    EXPECT_EQ(designations_of("AO-85"), V{});
}

// Answers as operators type them, against the 979 sets of the 2018 catalogue.
TEST(ChooseSatellite, TheCatalogueOf2018) {
    const std::vector<ElementSet>& sets = catalogue_2018();
    ASSERT_EQ(sets.size(), 979u);
    struct Case {
        const char* answer;
        ChoiceOutcome outcome;
        std::vector<std::string> names;  // Found: the sets chosen; Ambiguous: the candidates
    };
    const Case cases[] = {
        {"AO-91", ChoiceOutcome::Found, {"FOX-1B (AO-91)"}},
        {"ao-91", ChoiceOutcome::Found, {"FOX-1B (AO-91)"}},
        {"  Fox-1b (ao-91) ", ChoiceOutcome::Found, {"FOX-1B (AO-91)"}},
        {"ISS", ChoiceOutcome::Found, {"ISS (ZARYA)"}},
        {"ZARYA", ChoiceOutcome::Found, {"ISS (ZARYA)"}},
        {"25544", ChoiceOutcome::Found, {"ISS (ZARYA)"}},
        // The status mark aside, "NOAA 1" is one satellite, not the
        // beginning of NOAA 10 to NOAA 19.
        {"NOAA 1", ChoiceOutcome::Found, {"NOAA 1 [-]"}},
        {"noaa 19", ChoiceOutcome::Found, {"NOAA 19"}},
        {"SWISS", ChoiceOutcome::Found, {"SWISSCUBE"}},
        {"AO-9", ChoiceOutcome::Ambiguous, {"FOX-1B (AO-91)"}},
        {"NOAA 1 [", ChoiceOutcome::Found, {"NOAA 1 [-]"}},
        {"NOAA", ChoiceOutcome::Ambiguous, {"NOAA 1 [-]", "NOAA 15", "NOAA 19"}},
        {"NOSUCH", ChoiceOutcome::Unknown, {}},
        {"", ChoiceOutcome::Unknown, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answer);
        const SatelliteChoice c = choose_satellite(sets, k.answer);
        EXPECT_EQ(c.outcome, k.outcome);
        if (k.outcome == ChoiceOutcome::Found) {
            EXPECT_EQ(chosen_names(sets, c), k.names);
        }
        if (k.outcome == ChoiceOutcome::Ambiguous) {
            EXPECT_GE(c.names.size(), 2u);
            for (const std::string& n : k.names) EXPECT_NE(std::find(c.names.begin(), c.names.end(), n), c.names.end()) << n;
        }
    }
}

TEST(ChooseSatellite, AnAmbiguousAnswerListsItsCandidates) {
    const std::vector<ElementSet>& sets = catalogue_2018();
    const SatelliteChoice c = choose_satellite(sets, "FOX-1");
    ASSERT_EQ(c.outcome, ChoiceOutcome::Ambiguous);
    EXPECT_TRUE(c.by_beginning);
    // Each candidate once, in catalogue order.
    std::vector<std::string> want;
    std::set<std::string> seen;
    for (const ElementSet& e : sets)
        if (e.name.rfind("FOX-1", 0) == 0 && seen.insert(e.name).second) want.push_back(e.name);
    ASSERT_GE(want.size(), 2u);
    EXPECT_EQ(c.names, want);
    const std::string message = choice_error("FOX-1", c);
    EXPECT_EQ(message.rfind("\"FOX-1\" is the beginning of " + std::to_string(want.size()) + " names: " + want[0], 0), 0u)
        << message;
    // An unknown answer hints at the names that contain it.
    const SatelliteChoice none = choose_satellite(sets, "ARYA");
    EXPECT_EQ(none.outcome, ChoiceOutcome::Unknown);
    EXPECT_EQ(choice_error("ARYA", none), "\"ARYA\": no such satellite (names containing it: ISS (ZARYA))");
}

// Small lists show what the rules put first.
TEST(ChooseSatellite, OrderOfTheRules) {
    auto set = [](const char* name, int32_t number, double day = 1) {
        ElementSet e;
        e.name = name;
        e.catalog_number = number;
        e.epoch_year = 2018;
        e.epoch_day = day;
        return e;
    };
    struct Case {
        std::vector<ElementSet> sets;
        const char* answer;
        NameRule rule;
        ChoiceOutcome outcome;
        std::vector<size_t> chosen;
    };
    const Case cases[] = {
        // A number is a catalogue number first, a name when no set has it.
        {{set("7", 5), set("X", 7)}, "7", NameRule::Designations, ChoiceOutcome::Found, {1}},
        {{set("7", 5), set("X", 8)}, "7", NameRule::Designations, ChoiceOutcome::Found, {0}},
        // Alpha-5: A0001 is 100001.
        {{set("BIG", 100001)}, "A0001", NameRule::Designations, ChoiceOutcome::Found, {0}},
        // A whole name wins over another satellite's designation and beginnings.
        {{set("AO-7 (X)", 1), set("AO-7", 2)}, "ao-7", NameRule::Designations, ChoiceOutcome::Found, {1}},
        // A designation wins over beginnings.
        {{set("ISS (ZARYA)", 1), set("ISSAT", 2)}, "ISS", NameRule::Designations, ChoiceOutcome::Found, {0}},
        // One designation of two satellites.
        {{set("A (ISS)", 1), set("ISS (B)", 2)}, "ISS", NameRule::Designations, ChoiceOutcome::Ambiguous, {}},
        // Sets sharing a name are one satellite: all of them chosen.
        {{set("SL-3 R/B", 1), set("X", 2), set("SL-3 R/B", 3)}, "sl-3", NameRule::Designations, ChoiceOutcome::Found,
         {0, 2}},
        // The exact-name rule takes neither designations nor beginnings nor numbers.
        {{set("ISS (ZARYA)", 25544)}, "ISS", NameRule::ExactName, ChoiceOutcome::Unknown, {}},
        {{set("ISS (ZARYA)", 25544)}, "ISS (Z", NameRule::ExactName, ChoiceOutcome::Unknown, {}},
        {{set("ISS (ZARYA)", 25544)}, "25544", NameRule::ExactName, ChoiceOutcome::Unknown, {}},
        {{set("ISS (ZARYA)", 25544)}, " iss (zarya)", NameRule::ExactName, ChoiceOutcome::Found, {0}},
        // Inside a name is no beginning.
        {{set("AO-85", 1)}, "O-85", NameRule::Designations, ChoiceOutcome::Unknown, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.answer) + " among " + k.sets.front().name);
        const SatelliteChoice c = choose_satellite(k.sets, k.answer, k.rule);
        EXPECT_EQ(c.outcome, k.outcome);
        EXPECT_EQ(c.sets, k.chosen);
    }
}

TEST(SelectSatellites, SeveralSelectionsTogether) {
    const std::vector<ElementSet>& sets = catalogue_2018();
    std::vector<size_t> out;
    std::string error;
    ASSERT_TRUE(select_satellites(sets, {"AO-91", "25544", "ZARYA"}, out, error)) << error;
    ASSERT_EQ(out.size(), 2u);  // the ISS named twice counts once; file order
    EXPECT_LT(out[0], out[1]);
    EXPECT_EQ(sets[out[0]].name, "ISS (ZARYA)");
    EXPECT_EQ(sets[out[1]].name, "FOX-1B (AO-91)");
    EXPECT_FALSE(select_satellites(sets, {"AO-91", "AO-9"}, out, error));
    EXPECT_EQ(error.rfind("\"AO-9\" is the beginning of", 0), 0u) << error;
    ASSERT_TRUE(select_satellites(sets, {}, out, error));
    EXPECT_EQ(out.size(), sets.size());
}

}  // namespace
}  // namespace zorp

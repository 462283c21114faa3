/*
 * Checks what one satellite's tracking values look like on the 80-column screen: as a row of the
 * table, or in the graph view as the data line on row 25 with the time on row 20. The tests set
 * the view flag, let setup_tracking_screen draw the fixed parts, call show_satellite and compare
 * whole rows with padded text, so stray characters fail as well. The rest covers the question that
 * picks one satellite: it moves selection_state and selected_name, which decide whose values later
 * calls may write.
 */
#include <gtest/gtest.h>

#include "tracking_fixture.h"

namespace zorp::test {
namespace {

// The start column is 8 less half the trimmed length, and a half goes to the even number: 5
// letters give 5.5 and so 6, 11 give 2.5 and so 2. Names of 13 or more are cut to 13 and start at
// column 1, although 8 - 6.5 = 1.5 would go to 2 by the same rule.
TEST(NameCell, CentresTrimmedNamesOnColumnEight) {
    struct Case {
        const char* name;
        const char* shown;
        int column;
    };
    const Case cases[] = {
        {"AO-85", "AO-85", 6},                       // 8 - 2.5 goes to the even 6
        {"  AO-85   ", "AO-85", 6},                  // blanks do not count
        {"HST", "HST", 6},                           // 8 - 1.5 goes to the even 6
        {"ISS (ZARYA)", "ISS (ZARYA)", 2},           // 8 - 5.5 goes to the even 2
        {"NOAA 15", "NOAA 15", 4},                   // 8 - 3.5 goes to the even 4
        {"LILACSAT 2", "LILACSAT 2", 3},
        {"MOLNIYA 2-14", "MOLNIYA 2-14", 2},         // 12 characters: still centred
        {"EYESAT-1 (AO-27)", "EYESAT-1 (AO-", 1},     // longer than 12: its first 13
        {"OSCAR 7 (AO-7)", "OSCAR 7 (AO-7", 1},
        {"UOSAT 2 (UO-11)", "UOSAT 2 (UO-1", 1},
        {"FENGYUN 4A X", "FENGYUN 4A X", 2},
        {"SAUDISAT 1C (SO-50)", "SAUDISAT 1C (", 1},
        {"13 CHARACTERS", "13 CHARACTERS", 1},
    };
    for (const Case& c : cases) {
        const NameCell cell = name_cell(c.name);
        EXPECT_EQ(cell.text, c.shown) << c.name;
        EXPECT_EQ(cell.column, c.column) << c.name;
    }
}

// Each TEST_F gets a new instance, so a renamed satellite or a changed state doesn't reach the
// next test.
struct ShowTest : ::testing::Test {
    TrackingFixture f{3};
    Program& p = f.p;
    TrackingState& t = f.t;
    TrackingValues v;
    // Another name for v, not a copy: what is set through either one is what show() passes on.
    TrackingValues& m = v;
    void SetUp() override {
        t.utc.utc_date_text = "01-20-2018";
        t.utc.utc_time_text = "12:34:56";
        m.azimuth = 359.7f;
        m.elevation = -5.4f;
        m.range_km = 1234.4;
        v.height_km = 400.6;
        m.ssp_lat = -45.26f;
        m.ssp_west_lon = 123.46f;
        v.orbit.orbit_number = 95614;
    }
    void show(int sat) { show_satellite(f.screen(), t, sat, v); }
};

// The values of SetUp as 50 characters, which follow the 14 columns of the name: 359.7 rounds to
// 360 and isn't wrapped to 0, -5.4 to -5, 400.6 to 401, -45.26 to -45.3.
constexpr const char* kRowValues = "360    -5   1234      401  -45.3   123.5     95614";

TEST_F(ShowTest, TableRowHoldsNameAndValuesInTheirColumns) {
    setup_tracking_screen(f.screen(), t);
    // Left-overs of an earlier row in the value columns are cleared.
    locate(p.dev.pc, 9, 15);
    // Fills columns 15 to 64, exactly the width of the values, so a gap between two numbers that
    // was not blanked would show an X.
    put_text(p.dev.pc, std::string(50, 'X'));
    p.data.cat.at(3).elements.name = "  AO-85 ";
    show(3);
    // Satellite n has row 6 + n, so the third is on row 9; rows 8 and 10 below must stay blank.
    EXPECT_EQ(f.row(9), padded(std::string("     AO-85    ") + kRowValues));
    EXPECT_EQ(f.row(2), padded("    Real-time satellite tracking coordinates on 01-20-2018 at "
                               "12:34:56 UTC"));
    EXPECT_EQ(f.row(8), std::string(80, ' '));
    EXPECT_EQ(f.row(10), std::string(80, ' '));
    EXPECT_EQ(f.row(25).substr(2, 10), "F9 TOGGLES");  // no scrolling
}

TEST_F(ShowTest, PictureRoundsAndSigns) {
    setup_tracking_screen(f.screen(), t);
    m.azimuth = 0.4f;
    m.elevation = 89.6f;
    m.range_km = 99999.4;
    v.height_km = 35786.2;
    m.ssp_lat = 0.04f;
    m.ssp_west_lon = 359.96f;
    v.orbit.orbit_number = 7;
    show(1);
    // The extremes keep their columns: 99999.4 fills all five digits, 0.04 becomes 0.0 and 359.96
    // becomes 360.0, not 0.0.
    EXPECT_EQ(f.row(7).substr(14, 50), "  0    90  99999    35786    0.0   360.0         7");
}

TEST_F(ShowTest, BeepsOnlyJustAboveTheHorizonInTheTable) {
    struct Case {
        float elevation;
        bool graph;
        int beeps;
    };
    // Both ends are excluded: 0.0 and 1.0 are silent, 0.5 and 0.999 beep.
    const Case cases[] = {{0.5f, false, 1}, {0.999f, false, 1}, {0.0f, false, 0},
                          {1.0f, false, 0}, {-0.5f, false, 0}, {0.5f, true, 0}};
    for (const Case& c : cases) {
        t.graph_view = c.graph;
        setup_tracking_screen(f.screen(), t);
        m.elevation = c.elevation;
        // The counter runs on through all the cases, so only the difference counts. Two calls must
        // give two beeps: the beep repeats with each showing, not just at the first rise.
        const long long before = p.dev.pc.beeps;
        show(2);
        show(2);
        EXPECT_EQ(p.dev.pc.beeps - before, 2 * c.beeps) << c.elevation << " " << c.graph;
    }
}

TEST_F(ShowTest, DataLineShowsEverySatelliteInTurn) {
    t.graph_view = true;
    setup_tracking_screen(f.screen(), t);
    p.data.cat.at(1).elements.name = "AO-85";
    show(1);
    EXPECT_EQ(f.row(25), padded(std::string("     AO-85    ") + kRowValues));
    EXPECT_EQ(f.row(20).substr(37, 22), "At Time=  12:34:56 UTC");
    t.utc.utc_time_text = "12:34:57";
    show(3);
    // The shorter name replaces AO-85 completely; its last two letters would remain if the name's
    // columns were not blanked.
    EXPECT_EQ(f.row(25), padded(std::string("     HST      ") + kRowValues));
    EXPECT_EQ(f.row(20).substr(47, 8), "12:34:57");
    EXPECT_EQ(p.dev.pc.text.row, 20);  // nothing ended a line
    // The dashes are still on row 24, so writing on the bottom row has not scrolled the screen.
    EXPECT_EQ(f.row(24).substr(2, 10), "----------");
}

TEST_F(ShowTest, SelectedSatelliteAloneWritesTheDataLine) {
    t.graph_view = true;
    setup_tracking_screen(f.screen(), t);
    t.selection_state = Selection::One;
    t.selected_name = "HST";
    // Differs from selected_name in case and in trailing blanks and must match all the same; the
    // line then shows the catalogue's spelling, trimmed.
    p.data.cat.at(3).elements.name = "hst  ";
    show(1);  // not the selected one: nothing, not even the time
    EXPECT_EQ(f.row(25), std::string(80, ' '));
    EXPECT_EQ(f.row(20).substr(47, 8), std::string(8, ' '));
    show(3);
    EXPECT_EQ(f.row(25), padded(std::string("     hst      ") + kRowValues +
                                "    SELECTED"));
    EXPECT_EQ(f.row(20).substr(47, 8), "12:34:56");
}

TEST_F(ShowTest, SatelliteQuestion) {
    struct Case {
        const char* typed;
        // The Selection value as a number: 2 is Selection::One, 0 is every satellite.
        int state;
        const char* selected;
        const char* row;  // row 25 after the question: blank, or the word on an answer that chose none
    };
    const Case cases[] = {
        {"  hst  \n", 2, "HST", ""},  // blanks and case do not matter
        {"Oscar 7 (ao-7)\n", 2, "OSCAR 7 (AO-7)", ""},
        {"ao-7\n", 2, "OSCAR 7 (AO-7)", ""},  // the designation in parentheses
        {"\n", 0, "KEPT", ""},                // Enter alone: every satellite again
        {"    \n", 0, "KEPT", ""},            // blanks only
        {"NOSUCH\n", 2, "NOSUCH", "NOSUCH: NOT FOUND, F10 TO ASK AGAIN"},  // kept; no satellite matches
        {"hs\n", 2, "HST", ""},  // a unique beginning chooses the satellite
        {" oscar \n", 2, "OSCAR 7 (AO-7)", ""},
        {"X\n", 2, "X", "X: NOT FOUND, F10 TO ASK AGAIN"},
        {"A,B\nhst\n", 2, "HST", ""},  // refused, asked again
    };
    for (const Case& c : cases) {
        t.graph_view = true;
        setup_tracking_screen(f.screen(), t);
        locate(p.dev.pc, 25, 1);
        // Old text under the question; whatever the answer, none of it may be left in these 79
        // columns.
        put_text(p.dev.pc, std::string(79, 'X'));
        f.keys(c.typed);
        // An empty answer changes the state alone, so this name must survive it.
        t.selected_name = "KEPT";
        t.selection_state = Selection::QuestionDue;
        ask_single_satellite(f.screen(), t);
        EXPECT_EQ(int(t.selection_state), c.state) << c.typed;
        EXPECT_EQ(t.selected_name, c.selected) << c.typed;
        std::string want = c.row;
        want.resize(79, ' ');
        EXPECT_EQ(f.row(25).substr(0, 79), want) << c.typed;
    }
}

// Two satellites of one beginning: the data line says how many.
TEST_F(ShowTest, AmbiguousAnswerSaysSoOnTheDataLine) {
    // Takes the place of HST, so that O begins two of the three names.
    p.data.cat.at(3).elements.name = "OSCAR 8";
    t.graph_view = true;
    setup_tracking_screen(f.screen(), t);
    f.keys("O\n");
    t.selection_state = Selection::QuestionDue;
    ask_single_satellite(f.screen(), t);
    SatelliteChoice choice;
    // The same answer put to the chooser directly: 0 means no satellite, and the outcome and names
    // explain the count on the data line.
    ASSERT_EQ(choose_satellite(p.data.cat, "O", NameRule::Designations, &choice), 0);
    ASSERT_EQ(choice.outcome, ChoiceOutcome::Ambiguous);
    EXPECT_EQ(choice.names, (std::vector<std::string>{"OSCAR 7 (AO-7)", "OSCAR 8"}));
    EXPECT_EQ(f.row(25), padded("O: 2 SATELLITES, F10 TO ASK AGAIN"));
    EXPECT_EQ(t.selection_state, Selection::One);  // nothing shown until F10 asks again
}

TEST_F(ShowTest, QuestionIsAskedOnTheBottomRowAndNoMatchSaysSo) {
    t.graph_view = true;
    setup_tracking_screen(f.screen(), t);
    t.selection_state = Selection::QuestionDue;
    f.keys("NOSUCH\n");
    // The screen at the moment the question waits: the prompt on row 25.
    struct Watch : Frontend {
        // Not owned: f.frontend keeps the scripted keys alive. f.keys() also sets the frontend
        // pointer, so it has to come before watch is installed.
        Frontend* inner;
        std::string seen;
        RawKey next_key(Pc& pc, bool wait) override {
            // Only the first key request is recorded; a row is never empty, so later calls leave
            // it alone.
            if (seen.empty()) seen = screen_row(pc, 25);
            return inner->next_key(pc, wait);
        }
        void beep(Pc& pc) override { inner->beep(pc); }
        void present(Pc& pc) override { inner->present(pc); }
    } watch;
    watch.inner = f.frontend.get();
    p.dev.pc.frontend = &watch;
    // The question is asked from within show_satellite. No satellite matches the answer, so the
    // calls leave the message on row 25 and write no time on row 20.
    for (int sat = 1; sat <= 3; ++sat) show(sat);
    EXPECT_EQ(watch.seen, padded("WHICH SATELLITE? (CR FOR ALL)? "));
    EXPECT_EQ(t.selection_state, Selection::One);
    EXPECT_EQ(f.row(25), padded("NOSUCH: NOT FOUND, F10 TO ASK AGAIN"));
    EXPECT_EQ(f.row(20).substr(47, 8), std::string(8, ' '));
}

}  // namespace
}  // namespace zorp::test

namespace zorp::test {
namespace {

// An answer longer than the bottom row takes only what fits: the map does
// not scroll.
TEST(SatelliteQuestion, LongAnswerDoesNotScrollTheMap) {
    TrackingFixture f{3};
    f.t.graph_view = true;
    setup_tracking_screen(f.screen(), f.t);
    const std::string header = f.row(22);
    const PixelSet map_top = pixels_in(f.p.dev.pc, 0, 0, 639, 150);
    f.keys(std::string(70, 'H') + "\n");
    f.t.selection_state = Selection::QuestionDue;
    ask_single_satellite(f.screen(), f.t);
    EXPECT_EQ(f.row(22), header);
    EXPECT_EQ(pixels_in(f.p.dev.pc, 0, 0, 639, 150), map_top);
    // What was typed up to the end of the row is the answer.
    const size_t room = 80 - std::string("WHICH SATELLITE? (CR FOR ALL)? ").size();
    EXPECT_EQ(f.t.selected_name, std::string(room, 'H'));
    // The prompt has 31 characters, which leaves room for 49; of the 70 letters typed, 21 are
    // refused with at least one beep each.
    EXPECT_GE(f.p.dev.pc.beeps, 70 - long(room));  // the rest beeped
}

}  // namespace
}  // namespace zorp::test

namespace zorp::test {
namespace {

// The name keeps its usual place, column 2 for 11 characters, and the word starts at column 17.
// The padded comparison also proves that no number, not even the orbit, follows it.
TEST(ShowTestDecayed, TableRowShowsTheStateInsteadOfNumbers) {
    TrackingFixture f{1};
    setup_tracking_screen(f.screen(), f.t);
    TrackingValues v;
    v.status = ModelStatus::Decayed;
    show_satellite(f.screen(), f.t, 1, v);
    EXPECT_EQ(f.row(7), padded(" ISS (ZARYA)    decayed"));
}

}  // namespace
}  // namespace zorp::test

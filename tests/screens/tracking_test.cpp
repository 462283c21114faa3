/*
 * Drives the tracking screen with scripted keys and checks the clock readings, table rows, key
 * latches and map pixels that result. When a script has no keys left, the next read throws
 * ProgramExit, which is how a run without Escape ends here. Tests either make a whole run with
 * run_realtime_tracking, or call start_tracking and then tracking_pass or key_service_point to
 * look at the state between steps. Tracking state lives in f.t and the devices in f.p; both carry
 * over from one call to the next, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include "formats/text_writer.h"
#include "formats/errors.h"
#include "tracking_fixture.h"

namespace zorp::test {
namespace {

// Runs tracking until the keys run out.
void run_until_keys_end(TrackingFixture& f) {
    // Without Escape the loop does not return, so the exception is the expected end; the rows and
    // counters in f can still be read afterwards.
    EXPECT_THROW(run_realtime_tracking(f.screen(), f.t), ProgramExit);
}

TEST(TrackingLoop, PassesComputeEverySatelliteInOrderFromItsOwnClockReading) {
    TrackingFixture f{3};
    f.keys("<Idle 6>");
    run_until_keys_end(f);
    // Reading 0 at entry, then one per step: the second pass read 12:00:04..06.
    EXPECT_EQ(f.t.clock_readings, 7);
    // The rows the model gives at those readings (station 77 W 39 N, 50 m).
    EXPECT_EQ(f.row(7).substr(14, 50), " 13   -70  12386      402   -0.3   265.1      9554");
    EXPECT_EQ(f.row(8).substr(14, 50), "212   -54  12042     1441  -60.1   150.7     97585");
    EXPECT_EQ(f.row(9).substr(14, 50), "174    18   1359      537   28.1    75.8     31550");
    EXPECT_EQ(f.row(7).substr(0, 14), " ISS (ZARYA)  ");
    EXPECT_EQ(f.row(9).substr(0, 14), "     HST      ");
    EXPECT_EQ(f.row(2).substr(48, 10), "01-20-2018");
    EXPECT_EQ(f.row(2).substr(62, 8), "12:00:06");
}

// The single step reads 12:00:01, and a correction of 5 hours makes that 17:00:01.
TEST(TrackingLoop, UtcCorrectionShiftsTheClock) {
    TrackingFixture f{1};
    f.p.data.station.utc_correction = 5;
    f.keys("<Idle 1>");
    run_until_keys_end(f);
    EXPECT_EQ(f.row(2).substr(62, 8), "17:00:01");
}

// A step reads its key before the clock. The entry and satellites 1 and 2 make 3 readings; Escape
// is then taken at satellite 3's key read, so its row stays blank.
TEST(TrackingLoop, EscapeEndsThePassAtTheNextStep) {
    TrackingFixture f{3};
    f.keys("<Idle 2><Esc>");  // Escape pressed while satellite 2 is computed
    EXPECT_EQ(run_realtime_tracking(f.screen(), f.t), Next::StationRefreshAndMenu);
    EXPECT_EQ(f.t.clock_readings, 3);  // satellite 3 read no clock
    EXPECT_NE(f.row(8), std::string(80, ' '));
    EXPECT_EQ(f.row(9), std::string(80, ' '));
    EXPECT_EQ(f.t.last_key, "\x1b");
}

// Each scripted key uses up one step even when it does nothing: the entry plus q, F1 and the idle
// read make 4 readings.
TEST(TrackingLoop, OtherKeysAreDroppedAndLowerCaseIsTakenUpper) {
    TrackingFixture f{1};
    f.keys("q<F1><Idle 1>");
    run_until_keys_end(f);
    EXPECT_EQ(f.t.clock_readings, 4);
    EXPECT_FALSE(f.t.graph_view);
    // Cleared so that the "Q" checked below must come from the pass that follows, not from the run
    // above.
    f.t.last_key.clear();
    f.keys("q");
    EXPECT_TRUE(tracking_pass(f.screen(), f.t));
    EXPECT_EQ(f.t.last_key, "Q");
}

TEST(TrackingLoop, EmptyCatalogueOnlyReadsKeys) {
    TrackingFixture f{0};
    f.keys("<Idle 3>x<Esc>");
    EXPECT_EQ(run_realtime_tracking(f.screen(), f.t), Next::StationRefreshAndMenu);
    EXPECT_EQ(f.t.clock_readings, 1);  // the entry's reading only
    EXPECT_EQ(f.row(4).substr(4, 7), "NAME OR");
    for (int r = 7; r <= 23; ++r) EXPECT_EQ(f.row(r), std::string(80, ' '));
    // Without Escape it keeps reading keys.
    f.keys("<Idle 50>");
    run_until_keys_end(f);
}

// F9 is Held as soon as tracking starts, but F10 stays Off until the first service point; the
// tests below depend on this difference.
TEST(Latches, StatesOverATrackingRun) {
    TrackingFixture f{2};
    f.keys("");
    start_tracking(f.screen(), f.t);
    EXPECT_EQ(f.p.dev.pc.f9.state, LatchState::Held);
    EXPECT_EQ(f.p.dev.pc.f10.state, LatchState::Off);
    EXPECT_FALSE(f.t.graph_view);
    EXPECT_EQ(f.t.selection_state, Selection::All);
    EXPECT_EQ(f.p.dev.pc.mode, ScreenMode::Text);
    key_service_point(f.screen(), f.t);
    EXPECT_EQ(f.p.dev.pc.f9.state, LatchState::Held);
    EXPECT_EQ(f.p.dev.pc.f10.state, LatchState::Held);
}

// Presses that come while a step is computing: noted by the latches.
void press(Program& p, const std::string& keys) {
    // The frontend is owned by this function and the device gets a bare pointer, so the pointer
    // must be reset before returning. A test that reads keys after this installs a new script with
    // f.keys first.
    auto fe = make_scripted_frontend(keys);
    p.dev.pc.frontend = fe.get();
    for (;;) {
        try {
            read_key(p.dev.pc, false);
        } catch (const ProgramExit&) {
            break;
        }
    }
    p.dev.pc.frontend = nullptr;
}

// The switch comes at the end of satellite 1's step, after its table row, so its icon has to wait
// for the next pass. Arrays here count from 0: satellite 1 is index 0.
TEST(Latches, F9DuringAStepSwitchesAtItsDisplayStep) {
    TrackingFixture f{3, 60};
    f.keys("<F9><Idle 2>");  // F9 comes with satellite 1's key read
    start_tracking(f.screen(), f.t);
    EXPECT_TRUE(tracking_pass(f.screen(), f.t));
    EXPECT_TRUE(f.t.graph_view);
    EXPECT_EQ(f.p.dev.pc.mode, ScreenMode::Graphics);
    // Satellite 1 was plotted before the switch; 2 and 3 have their icons.
    EXPECT_FALSE(f.t.icon_on_map[0]);
    EXPECT_TRUE(f.t.icon_on_map[1]);
    EXPECT_TRUE(f.t.icon_on_map[2]);
    EXPECT_EQ(f.t.map_icon_pos[0][0], 0);
    EXPECT_EQ(f.row(25).substr(5, 3), "HST");  // the data line shows the last one
    f.keys("<Idle 3>");
    EXPECT_TRUE(tracking_pass(f.screen(), f.t));
    EXPECT_TRUE(f.t.icon_on_map[0]);
}

// A latch notes that a press happened, not how many, so two presses do not cancel out. The second
// service point finds nothing pending and leaves the map on.
TEST(Latches, TwoF9PressesBeforeAServicePointSwitchOnce) {
    TrackingFixture f{1};
    f.keys("");
    start_tracking(f.screen(), f.t);
    press(f.p, "<F9><F9>");
    key_service_point(f.screen(), f.t);
    EXPECT_TRUE(f.t.graph_view);
    key_service_point(f.screen(), f.t);
    EXPECT_TRUE(f.t.graph_view);
}

// One service point serves one latch, and F9 goes first although F10 was pressed first; F10 stays
// pending for the next point.
TEST(Latches, F9AndF10TogetherAreServedAtSuccessivePoints) {
    TrackingFixture f{1};
    f.keys("");
    start_tracking(f.screen(), f.t);
    key_service_point(f.screen(), f.t);  // the first service point holds F10 from now on
    press(f.p, "<F10><F9>");
    key_service_point(f.screen(), f.t);
    EXPECT_TRUE(f.t.graph_view);
    EXPECT_EQ(f.t.selection_state, Selection::All);
    EXPECT_TRUE(f.p.dev.pc.f10.pressed);
    key_service_point(f.screen(), f.t);
    EXPECT_EQ(f.t.selection_state, Selection::QuestionDue);
    // Through the loop: the question is shown at that display step.
    f.keys("<Idle 1>hst\n");
    // No F10 press is pending now, so the question in the pass comes from QuestionDue alone. The
    // idle read serves the step, and "hst" answers the question and is stored in upper case.
    f.p.dev.pc.f10.pressed = false;
    EXPECT_TRUE(tracking_pass(f.screen(), f.t));
    EXPECT_EQ(f.t.selection_state, Selection::One);
    EXPECT_EQ(f.t.selected_name, "HST");
}

// With no service point between the start and the presses, F10 is still Off and its press is not
// noted, while F9's is.
TEST(Latches, F10BeforeTheFirstServicePointIsLost) {
    TrackingFixture f{2};
    f.keys("");
    start_tracking(f.screen(), f.t);
    press(f.p, "<F9><F10>");
    EXPECT_TRUE(f.p.dev.pc.f9.pressed);
    EXPECT_FALSE(f.p.dev.pc.f10.pressed);
    // A question would wait for keys that are not there.
    f.keys("<Idle 4>");
    // Two satellites over two passes use exactly the 4 idle reads; an unexpected question would
    // run out of keys and throw ProgramExit.
    EXPECT_TRUE(tracking_pass(f.screen(), f.t));
    EXPECT_TRUE(tracking_pass(f.screen(), f.t));
    EXPECT_TRUE(f.t.graph_view);
    EXPECT_EQ(f.t.selection_state, Selection::All);
}

TEST(Latches, F10InTheTableCancelsASelectionThatTheMapKeeps) {
    TrackingFixture f{2};
    f.keys("");
    start_tracking(f.screen(), f.t);
    f.t.selection_state = Selection::One;
    f.t.selected_name = "HST";
    // Nothing is pending here, so the selection stays. The call is also needed to bring F10 to
    // Held, or the press below would be lost.
    key_service_point(f.screen(), f.t);
    EXPECT_EQ(f.t.selection_state, Selection::One);  // switching views keeps it
    press(f.p, "<F10>");
    key_service_point(f.screen(), f.t);
    EXPECT_EQ(f.t.selection_state, Selection::All);
    // Cancelling resets the state but leaves the old name, so the name alone does not show that a
    // selection is active.
    EXPECT_EQ(f.t.selected_name, "HST");
}

// F9 is read at satellite 3, the last step of the first pass. The next pass plots satellite 1 on
// the map and meets Escape at satellite 2: 1 + 3 + 1 = 5 readings.
TEST(Latches, EscapeInTheMiddleOfAPassInTheMapView) {
    TrackingFixture f{3};
    f.keys("<Idle 2><F9><Idle 1><Esc>");
    EXPECT_EQ(run_realtime_tracking(f.screen(), f.t), Next::StationRefreshAndMenu);
    EXPECT_TRUE(f.t.graph_view);
    EXPECT_TRUE(f.t.icon_on_map[0]);
    EXPECT_FALSE(f.t.icon_on_map[1]);
    EXPECT_EQ(f.t.clock_readings, 5);
}

TEST(MapView, EnteredAtTheLastSatelliteThenIconsThenTrails) {
    TrackingFixture f{3, 120};
    f.keys("<Idle 2><F9>");  // F9 with satellite 3's key read
    start_tracking(f.screen(), f.t);
    EXPECT_TRUE(tracking_pass(f.screen(), f.t));
    EXPECT_TRUE(f.t.graph_view);
    // The switch came after satellite 3's own plot, so no satellite icon is drawn yet and these
    // pixels serve as the background for both comparisons below.
    const PixelSet station = pixels_in(f.p.dev.pc, 0, 0, 639, 135);
    EXPECT_FALSE(station.empty());

    auto centre = [&](int sat) {
        return std::pair<int, int>{f.t.map_icon_pos[size_t(sat - 1)][0] + 4,
                                   f.t.map_icon_pos[size_t(sat - 1)][1] + 2};
    };
    f.keys("<Idle 3>");
    EXPECT_TRUE(tracking_pass(f.screen(), f.t));
    PixelSet icons = station;
    // Indexed by satellite number 1 to 3; element 0 is unused.
    std::pair<int, int> first[4];
    for (int s = 1; s <= 3; ++s) {
        first[s] = centre(s);
        // Icons are combined by exclusive or, so pixels where two icons overlap go dark, and the
        // order of drawing does not matter.
        icons = xor_of(icons, icon_at(first[s].first, first[s].second));
    }
    EXPECT_EQ(pixels_in(f.p.dev.pc, 0, 0, 639, 135), icons);

    f.keys("<Idle 3>");
    EXPECT_TRUE(tracking_pass(f.screen(), f.t));
    PixelSet moved = station;
    for (int s = 1; s <= 3; ++s) {
        // Each icon must have moved, otherwise old and new positions would coincide and the trail
        // check would prove little.
        EXPECT_NE(centre(s), first[s]) << s;
        moved = xor_of(moved, icon_at(centre(s).first, centre(s).second));
    }
    // Trails are added after all the icons because or leaves a pixel lit, while a later exclusive
    // or could clear it where an icon crosses a trail.
    for (int s = 1; s <= 3; ++s) moved = or_of(moved, trail_at(first[s].first, first[s].second));
    EXPECT_EQ(pixels_in(f.p.dev.pc, 0, 0, 639, 135), moved);
}

}  // namespace
}  // namespace zorp::test

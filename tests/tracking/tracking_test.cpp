/*
 * Runs the tracking loop on scripted keys and compares its table rows with values computed
 * straight from the model, then checks the F9 and F10 latches and the pixels of the map view. The
 * functions under test take the whole Program, which holds the clock, the latches, the catalogue
 * and the tracking state, so what one call leaves behind is what the next one starts from. A
 * script that runs out of keys throws ProgramExit, and tests use that to stop a loop that would
 * otherwise wait for Escape. Satellites are numbered from 1 in the catalogue and icon arrays.
 */
#include <gtest/gtest.h>

#include "frame/output.h"
#include "model/model.h"
#include "platform/errors.h"
#include "tracking_fixture.h"

namespace zorp::test {
namespace {

// The table row of satellite sat computed directly at the given clock time.
std::string expected_row(Program& p, int sat, const char* time) {
    UtcClock clk;
    // The correction is zero, so the time passed in is taken as UTC; the result matches the loop
    // only while the station's own correction is zero too.
    read_utc_clock(clk, "01-20-2018", time, 0);
    Model m;
    // The day number is worked out with this satellite's epoch year, so it has to be set afresh
    // for each satellite before the orbit is updated.
    m.day_number = day_number_of(utc_year2(clk), utc_month(clk), utc_day(clk), utc_hour(clk),
                                 utc_minute(clk), utc_second(clk), p.cat.epoch_year[sat]);
    // The orbit state is updated first, since the observation is computed from the same Model.
    update_orbit_state(m, p.cat, sat);
    compute_observation(m, p.cat, p.geometry, sat);
    // Uses the same picture as the table, so the comparison covers rounding and column widths as
    // well as the values.
    return format_picture(kTrackingRowPicture,
                          {double(m.azimuth), double(m.elevation), m.range_km, sat_height(m),
                           double(m.ssp_lat), double(m.ssp_west_lon), double(m.orbit_number)});
}

// Runs tracking until the keys run out.
void run_until_keys_end(Program& p) {
    // The exception comes from the key read after the last scripted key, so the steps before it
    // are complete and can be checked.
    EXPECT_THROW(run_realtime_tracking(p), ProgramExit);
}

TEST(TrackingLoop, PassesComputeEverySatelliteInOrderFromItsOwnClockReading) {
    TrackingFixture f{3};
    f.keys("<Idle 6>");
    run_until_keys_end(f.p);
    // Reading 0 at entry, then one per step: the second pass read 12:00:04..06.
    EXPECT_EQ(f.p.pc.clock.tracking_readings, 7);
    // With 3 satellites and 6 steps, the first pass takes 12:00:01 to 12:00:03 and the second
    // overwrites the rows with 12:00:04 to 12:00:06.
    EXPECT_EQ(f.row(7).substr(14, 50), expected_row(f.p, 1, "12:00:04"));
    EXPECT_EQ(f.row(8).substr(14, 50), expected_row(f.p, 2, "12:00:05"));
    EXPECT_EQ(f.row(9).substr(14, 50), expected_row(f.p, 3, "12:00:06"));
    EXPECT_EQ(f.row(7).substr(0, 14), " ISS (ZARYA)  ");
    EXPECT_EQ(f.row(9).substr(0, 14), "     HST      ");
    EXPECT_EQ(f.row(2).substr(48, 10), "01-20-2018");
    EXPECT_EQ(f.row(2).substr(62, 8), "12:00:06");
    // Shows that three seconds change the printed row; without this, the match above could not
    // tell the second pass from the first.
    EXPECT_NE(expected_row(f.p, 1, "12:00:04"), expected_row(f.p, 1, "12:00:01"));
}

TEST(TrackingLoop, UtcCorrectionShiftsTheClock) {
    TrackingFixture f{1};
    f.p.station.utc_correction = 5;
    f.keys("<Idle 1>");
    run_until_keys_end(f.p);
    EXPECT_EQ(f.row(2).substr(62, 8), "17:00:01");
}

// Two idle reads let satellites 1 and 2 finish. Escape is seen at the third key read, which comes
// before the clock reading, so the count stops at 1 + 2 = 3.
TEST(TrackingLoop, EscapeEndsThePassAtTheNextStep) {
    TrackingFixture f{3};
    f.keys("<Idle 2><Esc>");  // Escape pressed while satellite 2 is computed
    EXPECT_EQ(run_realtime_tracking(f.p), Next::StationRefreshAndMenu);
    EXPECT_EQ(f.p.pc.clock.tracking_readings, 3);  // satellite 3 read no clock
    EXPECT_NE(f.row(8), std::string(80, ' '));
    EXPECT_EQ(f.row(9), std::string(80, ' '));
    EXPECT_EQ(f.p.tracking.last_key, "\x1b");
}

// Keys without a function still take a step each, so three scripted keys give 3 readings besides
// the one at entry.
TEST(TrackingLoop, OtherKeysAreDroppedAndLowerCaseIsTakenUpper) {
    TrackingFixture f{1};
    f.keys("q<F1><Idle 1>");
    run_until_keys_end(f.p);
    EXPECT_EQ(f.p.pc.clock.tracking_readings, 4);
    EXPECT_FALSE(f.p.tracking.graph_view);
    f.p.tracking.last_key.clear();
    f.keys("q");
    EXPECT_TRUE(tracking_pass(f.p));
    EXPECT_EQ(f.p.tracking.last_key, "Q");
}

// With no satellites there are no steps to read the clock, yet keys must still be polled or Escape
// could not end the run.
TEST(TrackingLoop, EmptyCatalogueOnlyReadsKeys) {
    TrackingFixture f{0};
    f.keys("<Idle 3>x<Esc>");
    EXPECT_EQ(run_realtime_tracking(f.p), Next::StationRefreshAndMenu);
    EXPECT_EQ(f.p.pc.clock.tracking_readings, 1);  // the entry's reading only
    EXPECT_EQ(f.row(4).substr(4, 7), "NAME OR");
    for (int r = 7; r <= 23; ++r) EXPECT_EQ(f.row(r), std::string(80, ' '));
    // Without Escape it keeps reading keys.
    f.keys("<Idle 50>");
    run_until_keys_end(f.p);
}

TEST(Latches, StatesOverATrackingRun) {
    TrackingFixture f{2};
    f.keys("");
    start_tracking(f.p);
    EXPECT_EQ(f.p.pc.f9.state, LatchState::Held);
    EXPECT_EQ(f.p.pc.f10.state, LatchState::Off);
    EXPECT_FALSE(f.p.tracking.graph_view);
    EXPECT_EQ(f.p.tracking.selection_state, 0);
    EXPECT_EQ(f.p.pc.mode, ScreenMode::Text);
    // The first service point is what brings F10 from Off to Held; from then on its presses are
    // noted.
    key_service_point(f.p);
    EXPECT_EQ(f.p.pc.f9.state, LatchState::Held);
    EXPECT_EQ(f.p.pc.f10.state, LatchState::Held);
}

// Presses that come while a step is computing: noted by the latches.
void press(Program& p, const std::string& keys) {
    // The scripted frontend dies with this function, so the pointer in p.pc has to be cleared at
    // the end. Reading until ProgramExit makes sure that every key of the script has gone past the
    // latches.
    auto fe = make_scripted_frontend(keys);
    p.pc.frontend = fe.get();
    for (;;) {
        try {
            read_key(p.pc, false);
        } catch (const ProgramExit&) {
            break;
        }
    }
    p.pc.frontend = nullptr;
}

// F9 is noted at satellite 1's key read but served after its row is shown, so satellite 1 gets no
// icon and its stored position is still 0 until the next pass.
TEST(Latches, F9DuringAStepSwitchesAtItsDisplayStep) {
    TrackingFixture f{3, 60};
    f.keys("<F9><Idle 2>");  // F9 comes with satellite 1's key read
    start_tracking(f.p);
    EXPECT_TRUE(tracking_pass(f.p));
    EXPECT_TRUE(f.p.tracking.graph_view);
    EXPECT_EQ(f.p.pc.mode, ScreenMode::Graphics);
    // Satellite 1 was plotted before the switch; 2 and 3 have their icons.
    EXPECT_FALSE(f.p.tracking.icon_on_map[1]);
    EXPECT_TRUE(f.p.tracking.icon_on_map[2]);
    EXPECT_TRUE(f.p.tracking.icon_on_map[3]);
    EXPECT_EQ(f.p.cat.map_icon_pos[1][1], 0);
    EXPECT_EQ(f.row(25).substr(5, 3), "HST");  // the data line shows the last one
    f.keys("<Idle 3>");
    EXPECT_TRUE(tracking_pass(f.p));
    EXPECT_TRUE(f.p.tracking.icon_on_map[1]);
}

// The latch keeps a single pressed flag, so a double press switches the view once instead of there
// and back.
TEST(Latches, TwoF9PressesBeforeAServicePointSwitchOnce) {
    TrackingFixture f{1};
    f.keys("");
    start_tracking(f.p);
    press(f.p, "<F9><F9>");
    key_service_point(f.p);
    EXPECT_TRUE(f.p.tracking.graph_view);
    key_service_point(f.p);
    EXPECT_TRUE(f.p.tracking.graph_view);
}

// F9 is served before F10 whatever the order of the presses, and one service point handles one of
// them, so F10 remains pressed after the first.
TEST(Latches, F9AndF10TogetherAreServedAtSuccessivePoints) {
    TrackingFixture f{1};
    f.keys("");
    start_tracking(f.p);
    key_service_point(f.p);  // the first service point holds F10 from now on
    press(f.p, "<F10><F9>");
    key_service_point(f.p);
    EXPECT_TRUE(f.p.tracking.graph_view);
    EXPECT_EQ(f.p.tracking.selection_state, 0);
    EXPECT_TRUE(f.p.pc.f10.pressed);
    key_service_point(f.p);
    // State 0 means no selection, 1 that the question is due and 2 that a name has been chosen.
    EXPECT_EQ(f.p.tracking.selection_state, 1);
    // Through the loop: the question is shown at that display step.
    f.keys("<Idle 1>hst\n");
    // Clears any pending press so that the pass works from state 1 alone; it then reads one idle
    // key for the step and the name as the answer.
    f.p.pc.f10.pressed = false;
    EXPECT_TRUE(tracking_pass(f.p));
    EXPECT_EQ(f.p.tracking.selection_state, 2);
    EXPECT_EQ(f.p.tracking.selected_name, "HST");
}

// F10 is not yet held when it is pressed here, so the press vanishes; F9 is held from the start
// and still switches the view.
TEST(Latches, F10BeforeTheFirstServicePointIsLost) {
    TrackingFixture f{2};
    f.keys("");
    start_tracking(f.p);
    press(f.p, "<F9><F10>");
    EXPECT_TRUE(f.p.pc.f9.pressed);
    EXPECT_FALSE(f.p.pc.f10.pressed);
    // A question would wait for keys that are not there.
    f.keys("<Idle 4>");
    EXPECT_TRUE(tracking_pass(f.p));
    EXPECT_TRUE(tracking_pass(f.p));
    EXPECT_TRUE(f.p.tracking.graph_view);
    EXPECT_EQ(f.p.tracking.selection_state, 0);
}

TEST(Latches, F10InTheTableCancelsASelectionThatTheMapKeeps) {
    TrackingFixture f{2};
    f.keys("");
    start_tracking(f.p);
    f.p.tracking.selection_state = 2;
    f.p.tracking.selected_name = "HST";
    // Serves no press, but moves F10 to Held so that the press below is noted; the selection is
    // untouched.
    key_service_point(f.p);
    EXPECT_EQ(f.p.tracking.selection_state, 2);  // switching views keeps it
    press(f.p, "<F10>");
    key_service_point(f.p);
    // In the table F10 goes from 2 straight back to 0 without asking, and the old name stays
    // behind unused.
    EXPECT_EQ(f.p.tracking.selection_state, 0);
    EXPECT_EQ(f.p.tracking.selected_name, "HST");
}

// Three steps fill the first pass, with F9 served at its last one. In the second pass satellite 1
// gets its icon and Escape stops satellite 2, giving 1 + 3 + 1 = 5 readings.
TEST(Latches, EscapeInTheMiddleOfAPassInTheMapView) {
    TrackingFixture f{3};
    f.keys("<Idle 2><F9><Idle 1><Esc>");
    EXPECT_EQ(run_realtime_tracking(f.p), Next::StationRefreshAndMenu);
    EXPECT_TRUE(f.p.tracking.graph_view);
    EXPECT_TRUE(f.p.tracking.icon_on_map[1]);
    EXPECT_FALSE(f.p.tracking.icon_on_map[2]);
    EXPECT_EQ(f.p.pc.clock.tracking_readings, 5);
}

TEST(MapView, EnteredAtTheLastSatelliteThenIconsThenTrails) {
    TrackingFixture f{3, 120};
    f.keys("<Idle 2><F9>");  // F9 with satellite 3's key read
    start_tracking(f.p);
    EXPECT_TRUE(tracking_pass(f.p));
    EXPECT_TRUE(f.p.tracking.graph_view);
    // Taken while the map has no satellite icon, because satellite 3 was plotted before the
    // switch; both expected pictures below are built on it.
    const PixelSet station = pixels_in(f.p.pc, 0, 0, 639, 135);
    EXPECT_FALSE(station.empty());

    auto centre = [&](int sat) {
        // Column 1 is the horizontal and column 2 the vertical position; adding 4 and 2 gives the
        // centre that icon_at and trail_at take.
        return std::pair<int, int>{int(f.p.cat.map_icon_pos[sat][1]) + 4,
                                   int(f.p.cat.map_icon_pos[sat][2]) + 2};
    };
    f.keys("<Idle 3>");
    EXPECT_TRUE(tracking_pass(f.p));
    PixelSet icons = station;
    std::pair<int, int> first[4];
    for (int s = 1; s <= 3; ++s) {
        first[s] = centre(s);
        // Exclusive or mirrors how icons are drawn: where two overlap, the shared pixels cancel.
        icons = xor_of(icons, icon_at(first[s].first, first[s].second));
    }
    EXPECT_EQ(pixels_in(f.p.pc, 0, 0, 639, 135), icons);

    f.keys("<Idle 3>");
    EXPECT_TRUE(tracking_pass(f.p));
    PixelSet moved = station;
    for (int s = 1; s <= 3; ++s) {
        EXPECT_NE(centre(s), first[s]) << s;
        // Starts again from the bare station picture, so an old icon that was not erased would
        // show up as a difference.
        moved = xor_of(moved, icon_at(centre(s).first, centre(s).second));
    }
    // The old centres, saved in first, now carry trails. They are merged last with or, so a trail
    // pixel stays lit even under a new icon.
    for (int s = 1; s <= 3; ++s) moved = or_of(moved, trail_at(first[s].first, first[s].second));
    EXPECT_EQ(pixels_in(f.p.pc, 0, 0, 639, 135), moved);
}

}  // namespace
}  // namespace zorp::test

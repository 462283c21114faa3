// The interactive program's parts and the dispatch between the menu and the
// screens: the session's data, the devices, each screen's own state, and the
// files the app reads and writes for the screens.
#pragma once
#include "screens/prediction.h"
#include "screens/program_files.h"
#include "screens/session.h"
#include "screens/tracking.h"
#include "screens/tracking_link.h"

namespace zorp {

// The devices the screens drive.
struct Devices {
    Pc pc;
    ReportChannel report;
    // The rotator and radio real-time tracking drives (none: nothing is sent).
    TrackingLink* link = nullptr;
};

// Each screen's own state, kept from one visit to the next.
struct ScreenStates {
    TrackingState tracking;
    PredictionState prediction;
};

struct Program {
    SessionData data;
    Devices dev;
    ScreenStates screens;
    ProgramFiles* files = nullptr;  // the app's; set before run_program

    // What each screen is handed.
    TrackingScreen tracking_screen() {
        return {dev.pc,           data.cat,          data.station, data.station_title, data.site,
                data.follow_name, data.follow_extra, dev.link,     *files};
    }
    PredictionScreen prediction_screen() {
        return {dev.pc, data.cat, data.station, data.station_title, data.site, data.paths, dev.report};
    }
};

// Runs the dispatch loop from start-up until the program ends.
void run_program(Program& p);

}  // namespace zorp

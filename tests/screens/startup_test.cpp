// Start-up reads every data file through the app's files and shows its lines
// there too: the screens open no file and write nothing to standard error.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <memory>
#include <string>

#include "fake_files.h"
#include "frontends/scripted.h"
#include "prediction_fixture.h"
#include "screens/menu.h"
#include "tracking_fixture.h"

namespace zorp {
namespace {

// A station whose clock correction is the one this run's time zone needs.
constexpr const char* kStation = "DL0ABC\nMunich Observatory\n 348.42 48.15 520 0\n";

struct Startup {
    test::FakeFiles files;
    std::unique_ptr<Program> p = std::make_unique<Program>();
    std::unique_ptr<Frontend> fe = make_scripted_frontend(std::string_view(""));
    std::string old_tz;
    bool had_tz = false;
    Startup() {
        if (const char* tz = getenv("TZ")) {
            had_tz = true;
            old_tz = tz;
        }
        setenv("TZ", "UTC0", 1);
        tzset();
        p->files = &files;
        p->dev.pc.frontend = fe.get();
        p->dev.pc.clock.fixed = true;
        p->dev.pc.clock.set = {1991, 5, 1, 12, 0, 0};
    }
    ~Startup() {
        if (had_tz) {
            setenv("TZ", old_tz.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
};

TEST(Startup, ReadsTheCatalogueStationAndMapThroughTheFiles) {
    Startup s;
    s.files.element_text = std::string(test::kNoaaTle);
    s.files.station = kStation;
    s.files.map = test::map_file_bytes(std::string(16384, '\0'), 16384);
    s.p->data.startup_notes = {"Data folder made\x1b[2J"};
    EXPECT_EQ(program_start(*s.p), Next::StationRefreshAndMenu);

    EXPECT_EQ(s.files.element_reads, 1);
    ASSERT_EQ(s.p->data.cat.count(), 1);
    EXPECT_EQ(s.p->data.cat.at(1).sat_name(), "NOAA-11     ");
    EXPECT_EQ(s.p->data.station.station_id, "DL0ABC");
    // Every line shown is handed to the files as it stands (what the app
    // makes of control bytes is its own business); nothing to hold for.
    ASSERT_EQ(s.files.echoed.size(), 2u);
    EXPECT_EQ(s.files.echoed[0], "Data folder made\x1b[2J");
    EXPECT_EQ(s.files.echoed[1], "Reading satellite elements from ZORP.TLE");
    EXPECT_EQ(s.files.holds, 0);
}

// The warnings of start-up come from what the files give; each warning is
// echoed and the screen is held once for them.
TEST(Startup, WarnsAboutAMissingMapAndHoldsTheScreen) {
    Startup s;
    s.files.element_text = std::string(test::kNoaaTle);
    s.files.station = kStation;
    EXPECT_EQ(program_start(*s.p), Next::StationRefreshAndMenu);
    ASSERT_FALSE(s.files.echoed.empty());
    EXPECT_EQ(s.files.echoed.back(), "Warning:  ZORPCGA.MAP is missing: the map view (F9) cannot be shown.");
    EXPECT_EQ(s.files.holds, 1);
}

TEST(Startup, AMissingElementFileIsFatalAfterItsLine) {
    Startup s;
    s.files.station = kStation;
    try {
        program_start(*s.p);
        FAIL() << "no error";
    } catch (const FatalError& e) {
        EXPECT_STREQ(e.what(), "File not found: ZORP.TLE");
    }
    ASSERT_EQ(s.files.echoed.size(), 1u);
    EXPECT_EQ(s.files.echoed[0], "Reading satellite elements from ZORP.TLE");
}

}  // namespace
}  // namespace zorp

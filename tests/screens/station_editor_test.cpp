// The ground station editor.
#include <gtest/gtest.h>

#include <memory>

#include "fake_files.h"
#include "formats/station_file.h"
#include "frontends/scripted.h"
#include "screens/menu.h"

namespace zorp {
namespace {

// The editor saves through the app's files: the record's text when the save
// goes through, the reason on the screen when it does not.
TEST(StationEditor, SavesThroughTheFilesAndShowsAFailedSave) {
    struct Case {
        const char* save_error;
        const char* shown;
    };
    const Case cases[] = {
        {"", "DATA SAVED AS ZORPGRND.DAT"},
        {"No such file or directory", "DATA NOT SAVED: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        test::FakeFiles files;
        files.save_error = c.save_error;
        auto p = std::make_unique<Program>();
        p->data.station = Station{"OLD", "PLACE", 1, 2, 3, 4};
        auto fe = make_scripted_frontend(std::string_view("YNEWID\n\n\n\n\n\nN "));
        p->dev.pc.frontend = fe.get();
        set_text_mode(p->dev.pc);
        EXPECT_EQ(edit_station({p->dev.pc, p->data.station, files}), Next::StationRefreshAndMenu);
        std::string screen;
        for (int r = 1; r <= 25; ++r) screen += screen_row(p->dev.pc, r) + "\n";
        EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
        EXPECT_EQ(p->data.station.station_id, "NEWID");  // the record keeps the new values
        if (*c.save_error) {
            EXPECT_EQ(screen.find("DATA SAVED AS"), std::string::npos);
            EXPECT_TRUE(files.saved.empty());
        } else {
            ASSERT_EQ(files.saved.size(), 1u);
            EXPECT_EQ(files.saved[0], station_file_text(p->data.station));
        }
    }
}

}  // namespace
}  // namespace zorp

namespace zorp {
namespace {

// Each number of the record has its range; an answer outside it, or one that
// is not a number, is asked again (the later answers are the ones taken).
TEST(StationEditor, NumbersOutsideTheirRangeAreAskedAgain) {
    struct Case {
        const char* answers;  // longitude, latitude, height, correction lines
        float west, lat;
        int16_t height;
        float correction;
    };
    const Case cases[] = {
        {"-10\n51.5\n100\n-1\n", 350, 51.5f, 100, -1},
        {"360\n90\n32767\n24\n", 360, 90, 32767, 24},
        {"-180\n-90\n-9999\n-24\n", 180, -90, -9999, -24},
        {"361\n-181\n10\n", 10, 0, 0, 0},  // then the rest kept (empty answers)
        {"1e30\n10\n91\n1e30\n45\n-10000\n32768\n7\n25\n-24.5\nnan\ninf\n5.5\n", 10, 45, 7, 5.5f},
        {"12abc\n20\nabc\n30\n\n\n", 20, 30, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        auto p = std::make_unique<Program>();
        p->data.station = Station{"ID", "PLACE", 0, 0, 0, 0};
        test::FakeFiles files;
        // Y, keep the identifier and location, the numbers, then N to save.
        std::string keys = std::string("Y\n\n") + c.answers;
        for (int i = 0; i < 4; ++i) keys += "\n";  // any question left takes an empty answer
        keys += "N";
        auto fe = make_scripted_frontend(keys);
        p->dev.pc.frontend = fe.get();
        set_text_mode(p->dev.pc);
        EXPECT_EQ(edit_station({p->dev.pc, p->data.station, files}), Next::StationRefreshAndMenu);
        EXPECT_EQ(p->data.station.west_longitude, c.west);
        EXPECT_EQ(p->data.station.latitude, c.lat);
        EXPECT_EQ(p->data.station.height_m, c.height);
        EXPECT_EQ(p->data.station.utc_correction, c.correction);
    }
}

}  // namespace
}  // namespace zorp

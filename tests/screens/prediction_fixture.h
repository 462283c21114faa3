// A program with a small catalogue and station, driven by scripted keys.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "formats/classic_elements.h"
#include "formats/errors.h"
#include "formats/station_file.h"
#include "frontends/scripted.h"
#include "pc/input.h"
#include "screens/prediction.h"
#include "screens/program.h"
#include "../temp_folder.h"
#include "fake_files.h"

namespace zorp::test {

inline constexpr std::string_view kNoaaTle =
    "NOAA-11     \n"
    "1 19531U 88089A   91119.83611234  .00000000  00000-0  00000-0 0  9991\n"
    "2 19531  98.9712 143.2208 0011896 187.3671 172.7125 14.12993542133119\n";

inline constexpr std::string_view kMunich = "DL0ABC\nMunich Observatory\n 348.42 48.15 520 -1\n";

struct Session {
    TempFolder folder;  // the data folder: the printer's log goes here
    FakeFiles files;
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    PredictionState prediction;
    std::unique_ptr<Frontend> frontend;

    Session(std::string_view tle, std::string_view station, std::string_view keys = "") {
        Program& p = *prog;
        p.data.paths.data_dir = folder.dir.string();
        p.files = &files;
        p.data.cat = make_catalogue(read_elements_text(tle, "ZORP.TLE").sets);
        std::string warnings;
        parse_station_text(p.data.station, station, "ZORPGRND.DAT", warnings);
        p.data.station_title = station_title(p.data.station);
        p.data.site = make_classic_station(p.data.station);
        p.dev.report.out = screen_output(p.dev.pc);
        set_keys(keys);
    }
    Program& p() { return *prog; }
    // What the prediction screens are handed.
    PredictionScreen handed() { return prog->prediction_screen(); }

    void set_keys(std::string_view keys) {
        frontend = make_scripted_frontend(keys);
        prog->dev.pc.frontend = frontend.get();
    }

    // Runs one screen; false when the key script ran out first.
    template <class F>
    bool run(F f, Next& next) {
        try {
            next = f(handed(), prediction);
            return true;
        } catch (const ProgramExit&) {
            return false;
        }
    }

    // The text screen's rows without trailing blanks, trailing empty rows dropped.
    std::vector<std::string> screen() const {
        std::vector<std::string> rows;
        for (int r = 1; r <= kRows; ++r) {
            std::string s = screen_row(prog->dev.pc, r);
            for (char& c : s)
                if (c == '\0') c = ' ';
            while (!s.empty() && s.back() == ' ') s.pop_back();
            rows.push_back(s);
        }
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        return rows;
    }
};

// Sets a prediction request as the dialogue would from its answers.
inline void set_request(PredictionState& r, const char* date, const char* time, const char* duration,
                        int increment_minutes, double min_elevation, int sat = 1) {
    StartDate d;
    HoursMinutes t, u;
    ASSERT_TRUE(parse_start_date(date, d));
    ASSERT_TRUE(parse_start_time(time, t));
    ASSERT_TRUE(parse_duration(duration, u));
    set_start_date(r, d);
    set_start_time(r, t);
    set_duration(r, u);
    r.step_days = increment_minutes / 1440.0;
    r.min_elevation = min_elevation;
    r.selected_sat = int16_t(sat);
}

}  // namespace zorp::test

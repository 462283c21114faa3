// Satellite steps of real-time tracking per second with the 17 satellites
// of the sample element file, output going to the emulated screen.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "formats/classic_elements.h"
#include "pc/pc.h"
#include "screens/menu.h"
#include "screens/tracking.h"

namespace {

using namespace zorp;

// Times tracking_pass over a Program built in memory by Setup, in the table view or the map view.
// Setup loads the elements, station, icons and clock before it starts tracking, and run_passes
// then repeats passes on that same state, so each pass carries on from the one before. The sample
// folder is found from this source's own path: bench/tracking_bench.cpp gives sample beside bench,
// and where the compiler was given a relative path it is relative to the working directory.
const std::filesystem::path kSample = std::filesystem::path(__FILE__).parent_path().parent_path() / "sample";

// A file that can't be opened gives an empty string, not an exception. Binary mode keeps the map
// image's bytes unchanged.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A keyboard on which no key is ever pressed.
struct QuietKeyboard final : Frontend {
    RawKey next_key(Pc&, bool) override { return {}; }
    void beep(Pc&) override {}
    void present(Pc&) override {}
};

// The sample folder's map image; the other files are not asked for.
struct SampleFiles final : ProgramFiles {
    // Read once when the object is built, so later requests for the map copy from memory and put
    // no disk reads into the timing.
    std::string map = file_text(kSample / "ZORPCGA.MAP");
    ClassicElementFile none;
    const ClassicElementFile& elements() override { return none; }
    std::string station_text() override { return ""; }
    std::string map_image() override { return map; }
    FileReadError try_map_image(std::string& out) override {
        out = map;
        return {};
    }
    std::string save_station(std::string_view) override { return "not saved"; }
    void echo_startup(std::string_view) override {}
    void hold_screen() override {}
};

// Member order matters: p is destroyed before the keyboard and files it points to, and t can be
// bound only once p exists.
struct Setup {
    QuietKeyboard keyboard;
    SampleFiles files;
    std::unique_ptr<Program> p = std::make_unique<Program>();
    TrackingState& t = p->screens.tracking;

    explicit Setup(bool map_view) {
        Program& q = *p;
        q.files = &files;
        q.data.cat = make_catalogue(read_elements_text(file_text(kSample / "ZORP.TLE"), "ZORP.TLE").sets);
        q.data.station.station_id = "DL0ABC";
        q.data.station.station_location = "Munich Observatory";
        q.data.station_title = "DL0ABC Munich Observatory";
        q.data.station.west_longitude = 348.42f;
        q.data.station.latitude = 48.15f;
        q.data.station.height_m = 520;
        q.data.station.utc_correction = -1;
        q.data.site = make_classic_station(q.data.station);
        // The two icons, built as at start-up.
        Pc scratch;
        // Only the icons are kept; the Pc they are built on is dropped, so the one being measured
        // is not drawn on.
        build_icons(scratch, t.icons);

        q.dev.pc.frontend = &keyboard;
        q.dev.pc.clock.fixed = true;
        q.dev.pc.clock.set = {2018, 1, 20, 12, 0, 0};
        q.dev.pc.clock.step_seconds = 1;
        start_tracking(q.tracking_screen(), t);
        // toggle_view gets the state alone and can't touch the screen, so the reset must follow it
        // to set the screen up for the new view.
        if (map_view) {
            toggle_view(t);
            reset_tracking_screen(q.tracking_screen(), t);
        }
    }
};

void run_passes(benchmark::State& state, bool map_view) {
    Setup s(map_view);
    Program& p = *s.p;
    const int sats = p.data.cat.count();
    const TrackingScreen screen = p.tracking_screen();
    for (auto _ : state) {
        if (!tracking_pass(screen, s.t)) state.SkipWithError("tracking ended");
        benchmark::DoNotOptimize(p.dev.pc.text.cells);
    }
    // One iteration counts as one item per satellite: 1000 passes over 17 satellites are 17000
    // items.
    state.SetItemsProcessed(state.iterations() * sats);
    state.counters["satellites"] = sats;
}

void BM_TrackingStepsTable(benchmark::State& state) { run_passes(state, false); }
void BM_TrackingStepsMap(benchmark::State& state) { run_passes(state, true); }

BENCHMARK(BM_TrackingStepsTable);
BENCHMARK(BM_TrackingStepsMap);

}  // namespace

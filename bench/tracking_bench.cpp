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

const std::filesystem::path kSample = std::filesystem::path(__FILE__).parent_path().parent_path() / "sample";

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

struct Setup {
    QuietKeyboard keyboard;
    std::unique_ptr<Program> p = std::make_unique<Program>();
    TrackingState t;

    explicit Setup(bool map_view) {
        Program& q = *p;
        q.paths.data_dir = kSample.string();
        q.cat = make_catalogue(read_elements_text(file_text(kSample / "ZORP.TLE"), "ZORP.TLE").sets);
        q.station.station_id = "DL0ABC";
        q.station.station_location = "Munich Observatory";
        q.station_title = "DL0ABC Munich Observatory";
        q.station.west_longitude = 348.42f;
        q.station.latitude = 48.15f;
        q.station.height_m = 520;
        q.station.utc_correction = -1;
        q.site = make_classic_station(q.station);
        // The two icons, built as at start-up.
        Pc scratch;
        build_icons(scratch, q.icons);

        q.pc.frontend = &keyboard;
        q.pc.clock.fixed = true;
        q.pc.clock.set = {2018, 1, 20, 12, 0, 0};
        q.pc.clock.step_seconds = 1;
        start_tracking(q, t);
        if (map_view) {
            toggle_view(t);
            reset_tracking_screen(q, t);
        }
    }
};

void run_passes(benchmark::State& state, bool map_view) {
    Setup s(map_view);
    Program& p = *s.p;
    const int sats = p.cat.count();
    for (auto _ : state) {
        if (!tracking_pass(p, s.t)) state.SkipWithError("tracking ended");
        benchmark::DoNotOptimize(p.pc.text.cells);
    }
    state.SetItemsProcessed(state.iterations() * sats);
    state.counters["satellites"] = sats;
}

void BM_TrackingStepsTable(benchmark::State& state) { run_passes(state, false); }
void BM_TrackingStepsMap(benchmark::State& state) { run_passes(state, true); }

BENCHMARK(BM_TrackingStepsTable);
BENCHMARK(BM_TrackingStepsMap);

}  // namespace

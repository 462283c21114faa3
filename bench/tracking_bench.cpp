// Satellite steps of real-time tracking per second with the 17 satellites
// of the sample element file, output going to the emulated screen.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "data/catalogue.h"
#include "frame/program.h"
#include "platform/pc.h"
#include "tracking/tracking.h"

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

    explicit Setup(bool map_view) {
        Program& q = *p;
        q.paths.data_dir = kSample.string();
        q.cat.sat_count = read_elements_text(q.cat, file_text(kSample / "ZORP.TLE"), "ZORP.TLE").count;
        q.station.station_id = "DL0ABC";
        q.station.station_location = "Munich Observatory";
        q.station.station_title = "DL0ABC Munich Observatory";
        q.station.west_longitude = 348.42f;
        q.station.latitude = 48.15f;
        q.station.height_m = 520;
        q.station.utc_correction = -1;
        derive_station_geometry(q.geometry, q.station.west_longitude, q.station.latitude,
                                q.station.height_m);
        // The two icons, built as at start-up.
        Pc scratch;
        set_graphics_mode(scratch);
        draw_line(scratch, 4, 0, 4, 4);
        draw_line(scratch, 0, 2, 8, 2);
        capture_block(scratch, 0, 0, 8, 4, q.sat_icon);
        screen_clear(scratch);
        draw_line(scratch, 4, 1, 4, 3);
        draw_line(scratch, 3, 2, 5, 2);
        capture_block(scratch, 0, 0, 8, 4, q.trail_icon);

        q.pc.frontend = &keyboard;
        q.pc.clock.fixed = true;
        q.pc.clock.set = {2018, 1, 20, 12, 0, 0};
        q.pc.clock.step_seconds = 1;
        start_tracking(q);
        if (map_view) {
            toggle_view(q);
            reset_tracking_screen(q);
        }
    }
};

void run_passes(benchmark::State& state, bool map_view) {
    Setup s(map_view);
    Program& p = *s.p;
    const int sats = p.cat.sat_count;
    for (auto _ : state) {
        if (!tracking_pass(p)) state.SkipWithError("tracking ended");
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

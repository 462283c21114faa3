// The longest report the dialogue allows: 99:59 in 1-minute steps with the
// minimum elevation at -90, so every one of its 5999 steps writes a row.
// Measures the model, the formatting and the writing to a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "formats/classic_elements.h"
#include "formats/station_file.h"
#include "screens/prediction.h"
#include "screens/program.h"

namespace zorp {
namespace {

// Keeps one Program, with the single satellite below and one station, for all iterations, and
// times a whole report in each. The request and the output stream are set afresh before
// write_report, which hands its bytes to drain_to_file through the stream's drain hook. The
// temporary file is opened before the loop and removed after it, so neither is timed.
constexpr std::string_view kTle =
    "NOAA-11     \n"
    "1 19531U 88089A   91119.83611234  .00000000  00000-0  00000-0 0  9991\n"
    "2 19531  98.9712 143.2208 0011896 187.3671 172.7125 14.12993542133119\n";

// Whoever installs this as a drain must set drain_ctx to an open FILE*. The buffer is emptied here
// because bytes left in it would be written again at the next drain.
void drain_to_file(void* ctx, std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), static_cast<FILE*>(ctx));
    bytes.clear();
}

void BM_LongestReportToFile(benchmark::State& state) {
    auto prog = std::make_unique<Program>();
    Program& p = *prog;
    p.data.cat = make_catalogue(read_elements_text(kTle, "ZORP.TLE").sets);
    p.data.cat.at(1).beacon_mhz = 138;
    std::string warnings;
    parse_station_text(p.data.station, "DL0ABC\nMunich Observatory\n 348.42 48.15 520 -1\n",
                       "ZORPGRND.DAT", warnings);
    p.data.station_title = station_title(p.data.station);
    p.data.site = make_classic_station(p.data.station);

    StartDate d;
    HoursMinutes t, u;
    parse_start_date("05-01-91", d);
    parse_start_time("00:00", t);
    parse_duration("99:59", u);

    const std::string path = "/tmp/zorp_prediction_bench.prn";
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) {
        state.SkipWithError("cannot open the output file");
        return;
    }
    size_t bytes = 0;
    PredictionState r;
    for (auto _ : state) {
        // r outlives the iteration, so the whole request is set again and no report depends on
        // what the one before left in it.
        set_start_date(r, d);
        set_start_time(r, t);
        set_duration(r, u);
        r.step_days = 1 / 1440.0;
        r.min_elevation = -90;
        r.selected_sat = 1;
        // Replacing the stream also replaces its hook and context, so both must be set after this
        // line.
        p.dev.report.out = stream_output();
        p.dev.report.out.drain = drain_to_file;
        p.dev.report.out.drain_ctx = fp;
        // Back to offset 0, so each report overwrites the last and ftell below gives the length of
        // one report, not a running total.
        std::rewind(fp);
        write_report(p.prediction_screen(), r);
        std::fflush(fp);
        bytes = size_t(std::ftell(fp));
    }
    std::fclose(fp);
    std::remove(path.c_str());
    // 99 * 60 + 59 = 5999 rows for each report.
    state.SetItemsProcessed(state.iterations() * 5999);
    state.counters["rows/s"] =
        benchmark::Counter(double(state.iterations()) * 5999, benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_LongestReportToFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorp

#include "app/modes.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "app/data_folder.h"
#include "app/mode_inputs.h"
#include "app/selection.h"
#include "app/worker_pool.h"
#include "core/passes.h"
#include "core/propagator.h"
#include "core/numbers.h"
#include "core/sgp4_batch.h"
#include "core/text.h"
#include "core/time.h"
#include "formats/catalogue_file.h"
#include "formats/data_files.h"
#include "formats/element_age.h"
#include "formats/element_reader.h"
#include "formats/errors.h"
#include "formats/mask_file.h"
#include "formats/output_file.h"
#include "formats/station_file.h"
#include "formats/stations_csv.h"
#include "formats/table_writer.h"
#include "frontends/signals.h"

namespace zorp {

namespace {

// ---- Errors --------------------------------------------------------------------

struct InputError {  // status 1
    std::string message;
};

// ---- Options ----------------------------------------------------------------------

struct StationSpec {
    std::string name;
    Observer observer;  // WGS-84
    HorizonMask mask;   // none when empty
};

// One run's options: the shared ones and the mode's own.
struct ModeOptions : ModeInputs, PassSettings, LookSettings {
    bool look = false;
};

void check_combinations(const ModeOptions& o) {
    const int observers = !o.station_file.empty() + !o.stations_file.empty() + !o.at.empty();
    if (observers > 1) throw UsageError{"give one of --station, --at and --stations"};
    if (!o.mask_file.empty() && !o.stations_file.empty())
        throw UsageError{"--mask is for --station and --at; a stations CSV names each station's mask"};
    if (o.to_given + o.hours.has_value() + o.days.has_value() > 1)
        throw UsageError{"give one of --to, --hours and --days"};
    if (o.look && o.time_given && (o.step || o.from_given || o.to_given || o.hours || o.days))
        throw UsageError{"--time gives one time; a series takes --from, --to (or --hours, --days) and --step"};
    if (o.look && !o.step && (o.from_given || o.to_given || o.hours || o.days))
        throw UsageError{"give --step for a window (--from, --to, --hours or --days take a series)"};
}

// The longest window a run takes (3660 days), so that its end stays far
// inside the time line's range.
constexpr double kMaxWindowDays = 3660;

UtcTime now_utc() {
    // The system clock counts UTC.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return utc_from_micros(int64_t(ts.tv_sec) * kMicrosPerSecond + ts.tv_nsec / 1000);
}

UtcTime time_value(const std::string& text, const char* option) {
    if (text == "now") return now_utc();
    UtcTime t;
    if (!parse_iso8601(text, t))
        throw UsageError{std::string("bad ") + option + " value \"" + text +
                         "\" (an ISO 8601 time in UTC, e.g. 2026-12-21T10:00:00Z, or now)"};
    return t;
}

// ---- Inputs -------------------------------------------------------------------------

std::string read_input(const std::string& path) {
    std::string text;
    const FileReadError e = read_whole_file(path, text);
    if (e.result != ReadResult::Ok) throw InputError{read_error_text(e, path)};
    return text;
}

// The element files a run reads: --elements, else the update's catalogue
// when there is one, else the interactive program's file.
std::vector<std::string> element_files(const ModeOptions& o, const std::string& data_dir) {
    std::vector<std::string> files = o.elements;
    if (files.empty()) {
        const std::string catalogue = data_path(DataPaths{data_dir, ""}, kCatalogueFile);
        struct stat st {};
        files.push_back(::stat(catalogue.c_str(), &st) == 0 ? catalogue : data_path(DataPaths{data_dir, ""}, kElementFile));
    }
    return files;
}

std::vector<ElementSet> load_elements(const ModeOptions& o, const std::string& data_dir, std::FILE* err) {
    const std::vector<std::string> files = element_files(o, data_dir);
    std::vector<ElementSet> sets;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string text = read_input(files[i]);
        ElementFileResult r = read_element_text(text, files[i]);
        for (const ElementProblem& w : r.warnings) std::fprintf(err, "zorp90: warning: %s\n", w.text().c_str());
        for (const ElementProblem& e : r.errors) std::fprintf(err, "zorp90: %s\n", e.text().c_str());
        // The errors said above are the reason, said once. A file without a
        // set (empty, blank, an OMM array of none) is an error too: its
        // passes would be an empty list that looks like an answer.
        if (r.format == ElementFormat::Unknown || r.sets.empty())
            throw InputError{r.errors.empty() ? files[i] + ": no element sets" : ""};
        for (ElementSet& s : r.sets) sets.push_back(std::move(s));
    }
    return sets;
}

std::vector<size_t> select(const std::vector<ElementSet>& sets, const std::vector<std::string>& sels) {
    std::vector<size_t> out;
    std::string error;
    if (!select_satellites(sets, sels, out, error)) throw UsageError{"--sat " + error};
    return out;
}

// A place as --at gives it: LAT,LON[,ALT_M]; its name says the same without
// commas ("52.0N 4.4E 0m"), so that CSV fields split on commas stay whole.
bool parse_place(const std::string& text, double& lat, double& lon, double& alt, std::string& name) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        parts.push_back(trim(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    alt = 0;
    if (parts.size() < 2 || parts.size() > 3) return false;
    if (!mode_number(parts[0], lat) || !mode_number(parts[1], lon)) return false;
    if (parts.size() == 3 && !mode_number(parts[2], alt)) return false;
    if (!station_range_fault(lat, lon, alt).empty()) return false;
    const auto signless = [](std::string t, char plus, char minus) {
        const char hemisphere = !t.empty() && t[0] == '-' ? minus : plus;
        if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.erase(0, 1);
        return t + hemisphere;
    };
    name = signless(parts[0], 'N', 'S') + " " + signless(parts[1], 'E', 'W') + " " +
           (parts.size() == 3 ? parts[2] : "0") + "m";
    return true;
}

std::vector<StationSpec> load_stations_alone(const ModeOptions& o, const std::string& data_dir);

HorizonMask load_mask(const std::string& path) {
    std::string error;
    HorizonMask m = read_mask_text(read_input(path), path, error);
    if (!error.empty()) throw InputError{error};
    return m;
}

std::vector<StationSpec> load_stations(const ModeOptions& o, const std::string& data_dir) {
    std::vector<StationSpec> out = load_stations_alone(o, data_dir);
    if (!o.mask_file.empty()) out.at(0).mask = load_mask(o.mask_file);
    return out;
}

std::vector<StationSpec> load_stations_alone(const ModeOptions& o, const std::string& data_dir) {
    std::vector<StationSpec> out;
    if (!o.at.empty()) {
        double lat, lon, alt;
        std::string name;
        if (!parse_place(o.at, lat, lon, alt, name))
            throw UsageError{"bad --at value \"" + o.at +
                             "\" (LAT,LON[,ALT_M]: degrees north -90 to 90, degrees east -180 to 360, metres "
                             "-12000 to 100000)"};
        if (lon > 180) lon -= 360;
        out.push_back({name, make_observer(lat, lon, alt), {}});
        return out;
    }
    if (!o.stations_file.empty()) {
        const StationsCsv csv = read_stations_csv(read_input(o.stations_file));
        if (csv.error_line)
            throw InputError{o.stations_file + ":" + std::to_string(csv.error_line) + ": " + csv.error};
        // A mask's path is taken from the CSV's folder.
        const size_t slash = o.stations_file.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : o.stations_file.substr(0, slash + 1);
        for (size_t i = 0; i < csv.stations.size(); ++i) {
            const StationPlace& p = csv.stations[i];
            out.push_back({p.name, make_observer(p.latitude_deg, p.longitude_east_deg, p.altitude_m), {}});
            const std::string& mask = csv.masks[i];
            if (mask.empty()) continue;
            try {
                out.back().mask = load_mask(mask[0] == '/' ? mask : folder + mask);
            } catch (const InputError& e) {
                throw InputError{o.stations_file + ":" + std::to_string(csv.lines[i]) + ": mask: " + e.message};
            }
        }
        return out;
    }
    const std::string path = o.station_file.empty() ? data_path(DataPaths{data_dir, ""}, kStationFile) : o.station_file;
    Station st;
    std::string warnings;
    int lines[4] = {};
    try {
        parse_station_text(st, read_input(path), path, warnings, lines);
    } catch (const FatalError& e) {
        throw InputError{e.what()};
    }
    // The station's numbers within the limits of --at (its longitude counts west).
    const double values[3] = {st.latitude, st.west_longitude, double(st.height_m)};
    const int value_line[3] = {lines[1], lines[0], lines[2]};
    for (int k = 0; k < 3; ++k) {
        const std::string fault = station_range_fault(k == 0 ? values[0] : 0, k == 1 ? values[1] : 0,
                                                      k == 2 ? values[2] : 0);
        if (!fault.empty()) throw InputError{path + ":" + std::to_string(value_line[k]) + ": " + fault};
    }
    out.push_back({trim(st.station_id), make_observer(st), {}});
    return out;
}

// ---- Output -----------------------------------------------------------------------

TableFormat table_format(Format f) {
    return f == Format::Csv ? TableFormat::Csv : f == Format::Json ? TableFormat::Json : TableFormat::Text;
}

// Why a run stops before its end: the reader of the output went away (the
// status of a program ended by SIGPIPE), or a signal that ends the program.
struct RunStopped {
    int status;
};

// The output of a run: whole rows gathered in a buffer and written (straight
// to the descriptor when there is one) when the buffer is full or a quarter
// of a second has passed, so that a reader sees rows as they come and a
// reader that went away is noticed while the run computes. Between rows the
// run asks stop_requested(): a signal that ends the program (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT), or a pipe whose reader closed it.
class ModeOutput {
public:
    explicit ModeOutput(std::FILE* out) : out_(out) {
        std::fflush(out_);
        fd_ = fileno(out_);
        struct stat st {};
        pipe_ = fd_ >= 0 && fstat(fd_, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
        last_write_ = std::chrono::steady_clock::now();
    }
    std::string& buffer() { return buf_; }

    // After whole rows: writes when it is time to.
    void rows_done() {
        if (buf_.size() >= kBuffer) {
            write_buffer();
        } else if (std::chrono::steady_clock::now() - last_write_ > kLatency) {
            if (!buf_.empty()) write_buffer();
            last_write_ = std::chrono::steady_clock::now();
            if (reader_gone()) throw RunStopped{128 + SIGPIPE};
        }
    }
    // Safe beside other threads: true once a stop is due (checked again by the caller's thread).
    bool stop_requested() {
        if (stop_.load(std::memory_order_relaxed)) return true;
        if (*exit_signal_flag() != 0) return stop_ = true;
        if (pipe_) {
            const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
            int64_t last = last_poll_.load(std::memory_order_relaxed);
            if (now - last > std::chrono::nanoseconds(kLatency).count() &&
                last_poll_.compare_exchange_strong(last, now) && reader_gone())
                return stop_ = true;
        }
        return false;
    }
    // Ends the run when a stop is due: the whole rows so far are written first.
    void stop_if_requested() {
        if (!stop_requested()) return;
        const int signo = *exit_signal_flag();
        if (signo == 0) throw RunStopped{128 + SIGPIPE};
        write_buffer();
        throw RunStopped{128 + signo};
    }
    void finish() {
        write_buffer();
        if (fd_ < 0 && (std::fflush(out_) != 0 || std::ferror(out_))) fail(errno);
    }

private:
    static constexpr size_t kBuffer = 1 << 16;
    static constexpr std::chrono::milliseconds kLatency{250};

    bool reader_gone() const {
        if (!pipe_) return false;
        pollfd p{fd_, POLLOUT, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR);
    }
    [[noreturn]] void fail(int e) {
        throw InputError{std::string("the output cannot be written") + (e ? ": " + errno_text(e) : "")};
    }
    void write_buffer() {
        last_write_ = std::chrono::steady_clock::now();
        if (buf_.empty()) return;
        if (fd_ < 0) {
            if (std::fwrite(buf_.data(), 1, buf_.size(), out_) != buf_.size()) fail(errno);
        } else {
            int e = 0;
            if (!write_all(fd_, buf_, e)) {
                if (e == EPIPE) throw RunStopped{128 + SIGPIPE};
                fail(e);
            }
        }
        buf_.clear();
    }

    std::FILE* out_;
    int fd_ = -1;
    bool pipe_ = false;
    std::string buf_;
    std::chrono::steady_clock::time_point last_write_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> last_poll_{0};
};

// ---- passes -------------------------------------------------------------------------

// A pass as a row: its cells point into `times` (the three times, formatted
// here) and into the names, which outlive the row.
using PassTimes = char[3][kIso8601Room];
void pass_cells(Cell* c, PassTimes& times, const StationSpec& st, const std::string& sat_name,
                const ElementSet& sat, const Pass& p) {
    std::string_view shown[3];
    if (p.has_aos) shown[0] = {times[0], format_iso8601_to(times[0], p.aos.time)};
    shown[1] = {times[1], format_iso8601_to(times[1], p.max.time)};
    if (p.has_los) shown[2] = {times[2], format_iso8601_to(times[2], p.los.time)};
    const bool duration = p.has_aos && p.has_los;
    c[0] = Cell::of(st.name);
    c[1] = Cell::of(sat_name);
    c[2] = Cell::whole(sat.catalog_number);
    c[3] = p.has_aos ? Cell::of_plain(shown[0]) : Cell::missing();
    c[4] = Cell::num_if(p.has_aos, p.aos.azimuth_deg);
    c[5] = Cell::of_plain(shown[1]);
    c[6] = Cell::num(p.max.elevation_deg);
    c[7] = Cell::num(p.max.azimuth_deg);
    c[8] = p.has_los ? Cell::of_plain(shown[2]) : Cell::missing();
    c[9] = Cell::num_if(p.has_los, p.los.azimuth_deg);
    c[10] = duration ? Cell::whole(int64_t(std::nearbyint(seconds_between(p.aos.time, p.los.time))))
                     : Cell::missing();
    c[11] = Cell::of_plain(visibility_name(p.visibility));
}

// A pass's row as the text of its cells (numbers to two decimals), for a
// PassSink.
std::vector<std::string> pass_fields(const StationSpec& st, const std::string& sat_name, const ElementSet& sat,
                                     const Pass& p) {
    Cell cells[12];
    PassTimes times;
    pass_cells(cells, times, st, sat_name, sat, p);
    std::vector<std::string> out;
    for (const Cell& c : cells) {
        char buf[64];
        switch (c.is) {
            case Cell::Is::Missing: out.emplace_back(); break;
            case Cell::Is::Text: out.emplace_back(c.text); break;
            case Cell::Is::Integer: out.push_back(std::to_string(c.integer)); break;
            case Cell::Is::Flag: out.emplace_back(c.integer ? "true" : "false"); break;
            case Cell::Is::Number:
                std::snprintf(buf, sizeof buf, "%.2f", c.number);
                out.emplace_back(buf);
                break;
        }
    }
    return out;
}

std::vector<TableColumn> pass_columns() {
    const CellKind T = CellKind::Text, I = CellKind::Integer, N = CellKind::Number;
    return {{"station", T},       {"satellite", T},      {"norad_id", I},    {"aos_utc", T},
            {"aos_azimuth", N, 2}, {"max_utc", T},        {"max_elevation", N, 2}, {"max_azimuth", N, 2},
            {"los_utc", T},        {"los_azimuth", N, 2}, {"duration_s", I},  {"visibility", T}};
}
constexpr size_t kPassCells = 12;

// Equal ranks for equal keys.
template <class Less>
std::vector<int> ranks(size_t n, Less less) {
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), less);
    std::vector<int> rank(n);
    int r = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && less(order[i - 1], order[i])) ++r;
        rank[order[i]] = r;
    }
    return rank;
}

// The places of the stations (by name) and of the satellites (by name, then
// catalogue number) in the output's order, the same for every day of a run;
// and the satellites' names as written.
struct OutputRanks {
    std::vector<int> station, sat;
    std::vector<std::string> names;
    OutputRanks(const std::vector<StationSpec>& stations, const std::vector<const ElementSet*>& sats) {
        station = ranks(stations.size(), [&](size_t a, size_t b) { return stations[a].name < stations[b].name; });
        for (const ElementSet* e : sats) names.push_back(trim(e->name));
        sat = ranks(sats.size(), [&](size_t a, size_t b) {
            if (names[a] != names[b]) return names[a] < names[b];
            return sats[a]->catalog_number < sats[b]->catalog_number;
        });
    }
};

// One pass as found, with its place in the output: AOS (as shown), station
// name, satellite name, catalogue number, then the whole CSV line (what
// `sort` ends with).
struct FoundPass {
    int64_t second;  // the AOS rounded to the second, as shown (0 for none)
    int32_t station_rank, sat_rank;
    uint32_t sat;    // index into the run's satellites
    const Pass* pass;  // in its block's results (or kept apart, for the rows written later)
};

class PassOrder {
public:
    PassOrder(const OutputRanks& ranks, const std::vector<StationSpec>& stations,
              const std::vector<const ElementSet*>& sats)
        : ranks_(ranks), stations_(stations), sats_(sats) {}
    // Before (-1), after (1) or level (0) on the keys, the line left out.
    static int keys(const FoundPass& a, const FoundPass& b) {
        if (a.second != b.second) return a.second < b.second ? -1 : 1;
        if (a.station_rank != b.station_rank) return a.station_rank < b.station_rank ? -1 : 1;
        if (a.sat_rank != b.sat_rank) return a.sat_rank < b.sat_rank ? -1 : 1;
        return 0;
    }
    bool operator()(const FoundPass& a, const FoundPass& b) const {
        const int k = keys(a, b);
        return k != 0 ? k < 0 : line(a) < line(b);
    }
    std::string line(const FoundPass& r) const {
        static const TableWriter csv(TableFormat::Csv, pass_columns());
        Cell cells[kPassCells];
        PassTimes times;
        std::string text;
        pass_cells(cells, times, stations_[size_t(r.pass->station)], ranks_.names[r.sat], *sats_[r.sat], *r.pass);
        csv.format_piece(text, cells);
        return text;
    }

private:
    const OutputRanks& ranks_;
    const std::vector<StationSpec>& stations_;
    const std::vector<const ElementSet*>& sats_;
};

// The rows of sorted runs [from, to) in one order, written from `at`: a
// k-way merge on a heap of the runs' heads.
using RunSpan = std::pair<const FoundPass*, const FoundPass*>;  // next, end
void merge_spans(const FoundPass** at, std::vector<RunSpan>& heap, const PassOrder& order) {
    const auto after = [&](const RunSpan& a, const RunSpan& b) {
        const int k = PassOrder::keys(*a.first, *b.first);
        return k != 0 ? k > 0 : order.line(*b.first) < order.line(*a.first);
    };
    std::erase_if(heap, [](const RunSpan& h) { return h.first == h.second; });
    std::make_heap(heap.begin(), heap.end(), after);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), after);
        RunSpan& h = heap.back();
        *at++ = h.first;
        if (++h.first != h.second) {
            std::push_heap(heap.begin(), heap.end(), after);
        } else {
            heap.pop_back();
        }
    }
}

// The rows of sorted runs in one order. The runs are cut at the same
// seconds into pieces merged by the threads side by side: all the rows
// of a second fall in one piece, so the order is that of one merge of the
// whole runs.
void merge_into(std::vector<const FoundPass*>& out, const std::vector<std::vector<FoundPass>>& runs,
                const PassOrder& order, WorkerPool& threads) {
    size_t total = 0;
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (const auto& r : runs) {
        total += r.size();
        if (r.empty()) continue;
        first = std::min(first, r.front().second);
        last = std::max(last, r.back().second);
    }
    out.resize(total);
    const size_t pieces = total < (1 << 15) || first == last
                              ? 1
                              : size_t(std::min<int64_t>(int64_t(8 * threads.threads()), last - first + 1));
    if (pieces == 1) {
        // (Few rows, or all in one second: one merge.)
        std::vector<RunSpan> heap;
        for (const auto& r : runs) heap.push_back({r.data(), r.data() + r.size()});
        merge_spans(out.data(), heap, order);
        return;
    }
    // The pieces' first seconds, and where each piece begins in each run.
    std::vector<int64_t> from(pieces + 1);
    for (size_t j = 0; j <= pieces; ++j)
        from[j] = j == pieces ? INT64_MAX : first + int64_t(double(last - first + 1) * double(j) / double(pieces));
    std::vector<std::vector<size_t>> cut(runs.size(), std::vector<size_t>(pieces + 1));
    std::vector<size_t> start(pieces + 1, 0);
    for (size_t r = 0; r < runs.size(); ++r) {
        const auto& run = runs[r];
        for (size_t j = 0; j <= pieces; ++j) {
            cut[r][j] = j == 0 ? 0
                        : j == pieces ? run.size()
                                      : size_t(std::lower_bound(run.begin(), run.end(), from[j],
                                                                [](const FoundPass& f, int64_t s) { return f.second < s; }) -
                                               run.begin());
            start[j] += cut[r][j];
        }
    }
    threads.parallel_for(pieces, [&](size_t j) {
        std::vector<RunSpan> heap;
        for (size_t r = 0; r < runs.size(); ++r)
            heap.push_back({runs[r].data() + cut[r][j], runs[r].data() + cut[r][j + 1]});
        merge_spans(out.data() + start[j], heap, order);
    });
}

// Writes rows in order, formatted in parallel a batch at a time (in
// `slices`, the caller's, kept from one call to the next).
void write_passes(TableWriter& table, ModeOutput& output, const std::vector<const FoundPass*>& rows,
                  const std::vector<StationSpec>& stations, const std::vector<const ElementSet*>& sats,
                  const OutputRanks& ranks, WorkerPool& threads, std::vector<std::string>& slices) {
    constexpr size_t kBatch = 1 << 16, kSlice = 1024, kAhead = 16;
    for (size_t b0 = 0; b0 < rows.size() || (b0 == 0 && rows.empty()); b0 += kBatch) {
        const size_t n = std::min(kBatch, rows.size() - b0);
        slices.resize((n + kSlice - 1) / kSlice);
        threads.parallel_for(slices.size(), [&](size_t slice) {
            Cell cells[kPassCells];
            PassTimes times;
            slices[slice].clear();
            slices[slice].reserve(kSlice * 160);
            const size_t end = std::min(n, (slice + 1) * kSlice);
            for (size_t i = slice * kSlice; i < end; ++i) {
                // (The rows' passes lie all over the block's results, in
                // the order of the satellites: each is asked for some rows
                // ahead, so that it is in the cache when its row is made.)
                if (i + kAhead < end) {
                    const char* ahead = reinterpret_cast<const char*>(rows[b0 + i + kAhead]->pass);
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(ahead + sizeof(Pass) - 1);
                }
                const FoundPass& r = *rows[b0 + i];
                pass_cells(cells, times, stations[size_t(r.pass->station)], ranks.names[r.sat], *sats[r.sat], *r.pass);
                table.format_piece(slices[slice], cells);
            }
        });
        if (table.format() == TableFormat::Text) {
            // A text block is aligned as a whole.
            for (size_t k = 1; k < slices.size(); ++k) slices[0] += slices[k];
            table.add_pieces(output.buffer(), slices.empty() ? std::string_view{} : slices[0]);
            output.rows_done();
        } else {
            for (const std::string& piece : slices) {
                table.add_pieces(output.buffer(), piece);
                output.rows_done();
            }
        }
        if (rows.empty()) break;
    }
}

// The length of the blocks of time whose rows are found, sorted and written
// together: about two million rows a block (a pair of satellite and
// station has some six passes a day), so that memory stays bounded however
// many satellites and stations there are (two blocks' passes are held, one
// found while the other is written: 800 MB at most with 29,370 sets and
// 300 stations), and the passes that outlast their block (followed past
// its end, and met again at the next block's start) stay a small share
// (at a million and a half rows a block, 4 % more work there); between ten
// minutes and a day.
double block_seconds(size_t satellites, size_t stations) {
    const double pairs = double(std::max<size_t>(1, satellites)) * double(std::max<size_t>(1, stations));
    return std::clamp(86400.0 * 2e6 / (6 * pairs), 600.0, 86400.0);
}

// Each of `parts` runs holds the rows of a contiguous share of the
// satellites, sorted by the thread that made it.
void sort_runs(std::vector<std::vector<FoundPass>>& runs, const std::vector<SatellitePasses>& results,
               const std::vector<bool>& take, bool with_aos, const OutputRanks& ranks, const PassOrder& order,
               WorkerPool& threads) {
    const size_t n = results.size(), parts = runs.size();
    threads.parallel_for(parts, [&](size_t r) {
        std::vector<FoundPass>& run = runs[r];
        run.clear();
        size_t count = 0;
        for (size_t i = n * r / parts; i < n * (r + 1) / parts; ++i)
            if (take[i])
                for (const Pass& p : results[i].passes) count += p.has_aos == with_aos;
        run.reserve(count);
        for (size_t i = n * r / parts; i < n * (r + 1) / parts; ++i) {
            if (!take[i]) continue;
            for (const Pass& p : results[i].passes)
                if (p.has_aos == with_aos)
                    run.push_back({with_aos ? shown_second(p.aos.time) : 0, ranks.station[size_t(p.station)],
                                   ranks.sat[i], uint32_t(i), &p});
        }
        std::sort(run.begin(), run.end(), order);
    });
}

int run_passes(const ModeOptions& o, const std::vector<ElementSet>& all, const std::vector<size_t>& chosen,
               const std::vector<StationSpec>& stations, UtcTime from, UtcTime to, ModeOutput& output,
               std::FILE* err) {
    // This run's share of the satellites: positions K, K + N, ... of the input.
    std::vector<const ElementSet*> mine;
    for (size_t i = 0; i < chosen.size(); ++i)
        if (int64_t(i % size_t(o.shard_n)) == o.shard_k - 1) mine.push_back(&all[chosen[i]]);
    std::vector<std::unique_ptr<Propagator>> models;
    for (const ElementSet* e : mine) models.push_back(make_propagator(o.model, *e));
    std::vector<Observer> observers;
    std::vector<HorizonMask> masks;
    for (const StationSpec& s : stations) {
        observers.push_back(s.observer);
        masks.push_back(s.mask);
    }

    PassWindow w;
    w.from = from;
    w.to = to;
    w.min_elevation_deg = o.min_elevation;
    w.masks = masks;
    const unsigned asked = o.threads > 0 ? unsigned(o.threads) : std::max(1u, std::thread::hardware_concurrency());
    ThreadBudget budget(asked, err);
    WorkerPool threads(budget);

    TableWriter table(table_format(o.format), pass_columns());
    table.begin(output.buffer());
    if (o.sink) {
        std::vector<std::string> names;
        for (const StationSpec& s : stations) names.push_back(s.name);
        o.sink->begin(from, to, names, observers, masks, o.min_elevation);
    }
    std::vector<bool> stopped(mine.size(), false);
    const OutputRanks ranks(stations, mine);
    const PassOrder order(ranks, stations, mine);
    // The block's length depends on the whole run's satellites (not on this
    // shard's, nor on the threads), so every run cuts the window alike.
    const double block = block_seconds(chosen.size(), stations.size());
    // As many runs as threads at most (the count of threads does not change
    // the rows, only who sorts them).
    const size_t parts = std::max<size_t>(1, std::min<size_t>(threads.threads(), mine.size()));
    std::vector<std::vector<FoundPass>> never_rose;  // rows without an AOS come last
    std::vector<FoundPass> carried;  // rows shown in the next block's first second
    // The passes of the rows written after their block's results are gone.
    std::deque<Pass> kept;
    const auto keep = [&](std::vector<FoundPass>& rows) {
        for (FoundPass& f : rows) f.pass = &kept.emplace_back(*f.pass);
    };
    // A block's rows, sorted by the threads, merged and written (while the
    // main thread computes the next block; one block is written at a time,
    // in order). `keep_from`: the first second shown in the next block.
    // (The writer's buffers are kept from one block to the next.)
    std::vector<std::vector<FoundPass>> none(parts), runs(parts);
    std::vector<const FoundPass*> rows;
    std::vector<std::string> slices;
    const auto write_block = [&](const std::vector<SatellitePasses>& results, const std::vector<bool>& take,
                                 int64_t keep_from) {
        none.resize(parts);
        sort_runs(none, results, take, false, ranks, order, threads);
        for (auto& r : none) {
            if (r.empty()) continue;
            keep(r);
            never_rose.push_back(std::move(r));
        }
        runs.resize(parts);
        sort_runs(runs, results, take, true, ranks, order, threads);
        // Rows whose AOS rounds up into the next block's first second go
        // with that block's rows.
        std::vector<FoundPass> later;
        for (auto& r : runs) {
            auto cut = std::partition_point(r.begin(), r.end(), [&](const FoundPass& f) { return f.second < keep_from; });
            later.insert(later.end(), cut, r.end());
            r.erase(cut, r.end());
        }
        keep(later);
        std::sort(carried.begin(), carried.end(), order);
        runs.push_back(std::move(carried));
        merge_into(rows, runs, order, threads);
        write_passes(table, output, rows, stations, mine, ranks, threads, slices);
        if (o.sink)
            for (const FoundPass* f : rows)
                o.sink->pass(*models[f->sat], *mine[f->sat], *f->pass,
                             pass_fields(stations[size_t(f->pass->station)], ranks.names[f->sat], *mine[f->sat], *f->pass));
        carried = std::move(later);
    };
    // The results of two blocks: the one being found and the one being
    // written (their storage used again two blocks on).
    std::vector<SatellitePasses> result_sets[2];
    for (auto& r : result_sets) r.resize(mine.size());
    size_t block_number = 0;
    std::future<void> writing;
    std::vector<bool> written_take;
    const auto wait_for_writing = [&] {
        if (writing.valid()) writing.get();
    };
    try {
        for (UtcTime c0 = from; c0 < to;) {
            const UtcTime c1 = std::min(to, add_seconds(c0, block));
            std::vector<SatellitePasses>& results = result_sets[block_number++ % 2];
            threads.parallel_for(mine.size(), [&](size_t i) {
                // (Each thread's room, kept from one satellite to the next.)
                thread_local PassScratch scratch;
                if (!stopped[i] && !output.stop_requested()) {
                    find_passes(*models[i], observers, w, c0, c1, scratch, results[i]);
                } else {
                    results[i] = {};
                }
            });
            wait_for_writing();
            output.stop_if_requested();  // a block cut short is not written
            std::vector<bool> take(mine.size());
            for (size_t i = 0; i < mine.size(); ++i) {
                take[i] = !stopped[i];
                if (stopped[i] || results[i].failed == ModelStatus::Ok) continue;
                stopped[i] = true;
                std::fprintf(err, "zorp90: %s (%d) is left out from %s: %s\n", ranks.names[i].c_str(),
                             mine[i]->catalog_number, format_iso8601(results[i].failed_at, 0).c_str(),
                             results[i].reason);
            }
            written_take = std::move(take);
            const int64_t keep_from = c1 < to ? shown_second(c1) : INT64_MAX;
            writing = std::async(std::launch::async,
                                 [&, keep_from] { write_block(results, written_take, keep_from); });
            c0 = c1;
        }
        wait_for_writing();
    } catch (...) {
        // A stop or a failure: the block being written is finished first.
        if (writing.valid()) writing.wait();
        throw;
    }
    merge_into(rows, never_rose, order, threads);
    write_passes(table, output, rows, stations, mine, ranks, threads, slices);
    table.end(output.buffer());
    return 0;
}

// ---- look -------------------------------------------------------------------------

std::vector<TableColumn> look_columns() {
    const CellKind T = CellKind::Text, I = CellKind::Integer, N = CellKind::Number;
    return {{"station", T},         {"satellite", T},        {"norad_id", I},         {"time_utc", T},
            {"azimuth", N, 4},      {"elevation", N, 4},     {"range_km", N, 6},      {"range_rate_km_s", N, 9},
            {"doppler_hz", N, 1},   {"sub_latitude", N, 4},  {"sub_longitude", N, 4}, {"height_km", N, 6},
            {"teme_x_km", N, 6},    {"teme_y_km", N, 6},     {"teme_z_km", N, 6},     {"teme_vx_km_s", N, 9},
            {"teme_vy_km_s", N, 9}, {"teme_vz_km_s", N, 9},  {"above_mask", CellKind::Flag}, {"status", T}};
}
constexpr size_t kLookCells = 20;

// A look row: its cells point into the names and the time, which outlive it.
void look_cells(Cell* c, const StationSpec& st, const std::string& sat_name, const ElementSet& sat,
                const SatState& s, const std::string& time, const std::optional<double>& freq_mhz) {
    // One propagation (the caller's): the look angles, range rate and
    // sub-satellite point all come from this state, the very Earth-fixed
    // state the pass engine samples.
    const bool ok = s.status == ModelStatus::Ok;
    Topocentric look;
    Geodetic sub;
    if (ok) {
        look = look_angles(st.observer, s.earth_fixed);
        sub = geodetic_of(s.earth_fixed.position_km);
    }
    c[0] = Cell::of(st.name);
    c[1] = Cell::of(sat_name);
    c[2] = Cell::whole(sat.catalog_number);
    c[3] = Cell::of_plain(time);
    const double range_rate = look.range_rate_km_s;
    double east = sub.longitude_deg;
    if (east <= -180) east += 360;
    const double values[14] = {look.azimuth_deg,
                               look.elevation_deg,
                               look.range_km,
                               range_rate,
                               freq_mhz ? doppler_shift_hz(*freq_mhz * 1e6, range_rate) : 0,
                               sub.latitude_deg,
                               east,
                               sub.height_km,
                               s.inertial_km.x,
                               s.inertial_km.y,
                               s.inertial_km.z,
                               s.velocity_km_s.x,
                               s.velocity_km_s.y,
                               s.velocity_km_s.z};
    for (size_t k = 0; k < 14; ++k) c[4 + k] = Cell::num_if(ok && (k != 4 || freq_mhz), values[k]);
    // Above the station's horizon mask (the horizon itself without one).
    c[18] = ok ? Cell::flag(look.elevation_deg >= st.mask.elevation_at(look.azimuth_deg)) : Cell::missing();
    c[19] = Cell::of(ok ? "" : s.reason);
}

int run_look(const ModeOptions& o, const std::vector<ElementSet>& all, const std::vector<size_t>& chosen,
             const std::vector<StationSpec>& stations, UtcTime from, UtcTime to, bool series,
             ModeOutput& output) {
    std::vector<std::unique_ptr<Propagator>> models;
    std::vector<std::string> names;
    for (size_t i : chosen) {
        models.push_back(make_propagator(o.model, all[i]));
        names.push_back(trim(all[i].name));
    }
    TableWriter table(table_format(o.format), look_columns());
    std::string& buf = output.buffer();
    table.begin(buf);
    // The times: from --from every --step up to --to (both ends), or the one time.
    const double step = series ? *o.step : 0;
    const double span = seconds_between(from, to);
    long times = 1;
    if (series)
        while (double(times) * step <= span + 1e-6) ++times;
    const size_t n = chosen.size(), ns = stations.size();
    // Blocks of times of some 100,000 rows; in a block, a task is a group of
    // 64 satellites at one time on any thread: their states once, then the
    // rows of each station, formatted into the task's own pieces, written in
    // the order of the rows.
    constexpr size_t kGroup = 64;
    const size_t groups = std::max<size_t>(1, (n + kGroup - 1) / kGroup);
    const long block = long(std::max<size_t>(1, 100000 / std::max<size_t>(1, n * ns)));
    // With SGP4, a group's states at a time come from one batch propagation
    // (each state the propagator's own to the bit).
    std::vector<Sgp4Batch> batches;
    if (o.model == ModelKind::Sgp4) {
        std::vector<ElementSet> sets;
        for (size_t g = 0; g < groups && n > 0; ++g) {
            sets.clear();
            for (size_t i = g * kGroup; i < std::min(n, (g + 1) * kGroup); ++i) sets.push_back(all[chosen[i]]);
            batches.emplace_back(sets);
        }
    }
    ThreadBudget budget(std::max(1u, std::thread::hardware_concurrency()), stderr);
    WorkerPool threads(budget);
    std::vector<std::string> pieces;
    std::string joined;
    for (long k0 = 0; k0 < times; k0 += block) {
        output.stop_if_requested();
        const long nb = std::min(block, times - k0);
        pieces.assign(size_t(nb) * ns * groups, std::string());
        threads.parallel_for(size_t(nb) * groups, [&](size_t task) {
            const long k = k0 + long(task / groups);
            const size_t g = task % groups;
            const UtcTime t = add_seconds(from, double(k) * step);
            const std::string time = format_iso8601(t, 3);
            const size_t first = g * kGroup, last = std::min(n, first + kGroup);
            SatState states[kGroup];
            if (!batches.empty()) {
                Sgp4State batch[kGroup];
                batches[g].propagate(t, std::span<Sgp4State>(batch, last - first));
                for (size_t i = first; i < last; ++i) {
                    const Sgp4State& b = batch[i - first];
                    SatState& s = states[i - first];
                    s = SatState{};
                    s.status = status_of(b.error);
                    if (b.error != Sgp4Error::None) {
                        s.reason = sgp4_error_text(b.error);
                        continue;
                    }
                    s.inertial_km = b.teme.position_km;
                    s.velocity_km_s = b.teme.velocity_km_s;
                    s.earth_fixed = b.earth_fixed;
                }
            } else {
                for (size_t i = first; i < last; ++i) states[i - first] = models[i]->state(t);
            }
            Cell cells[kLookCells];
            for (size_t st = 0; st < ns; ++st) {
                std::string& piece = pieces[(size_t(k - k0) * ns + st) * groups + g];
                for (size_t i = first; i < last; ++i) {
                    look_cells(cells, stations[st], names[i], all[chosen[i]], states[i - first], time, o.freq_mhz);
                    table.format_piece(piece, cells);
                }
            }
        });
        for (long kk = 0; kk < nb; ++kk) {
            // A time's rows as one block (the text table aligns them together).
            joined.clear();
            for (size_t p = 0; p < ns * groups; ++p) joined += pieces[size_t(kk) * ns * groups + p];
            table.add_pieces(buf, joined);
            output.rows_done();
        }
    }
    table.end(buf);
    return 0;
}

}  // namespace

namespace {

int run(const ModeOptions& o, std::FILE* out, std::FILE* err) {
    check_combinations(o);
    try {
        const bool look = o.look;
        // The window.
        const bool series = look && o.step.has_value();
        UtcTime from, to;
        if (look && !series) {
            from = to = time_value(o.time, "--time");
        } else {
            from = time_value(o.from, "--from");
            const std::string too_long = "the window is longer than the limit of " +
                                         std::to_string(int(kMaxWindowDays)) + " days";
            if (o.to_given) {
                to = time_value(o.to, "--to");
                if (to < from) throw UsageError{"--to lies before --from"};
            } else {
                const double seconds = o.hours ? *o.hours * 3600 : o.days ? *o.days * 86400 : 86400;
                if (!(seconds <= kMaxWindowDays * 86400)) throw UsageError{too_long};
                to = add_seconds(from, seconds);
            }
            if (seconds_between(from, to) > kMaxWindowDays * 86400) throw UsageError{too_long};
            if (look && *o.step * 1e7 < seconds_between(from, to))
                throw UsageError{"--step gives more than ten million times"};
        }
        // The inputs.
        std::string data_dir;
        if (o.elements.empty() || (o.station_file.empty() && o.stations_file.empty() && o.at.empty())) {
            const char* xdg = std::getenv("XDG_DATA_HOME");
            const char* home = std::getenv("HOME");
            const DataFolder folder =
                choose_data_folder({o.data_dir, xdg ? xdg : "", home ? home : "", bundled_sample_dir()});
            if (!folder.error.empty()) throw InputError{folder.error};
            if (!folder.notice.empty()) std::fprintf(err, "zorp90: %s\n", folder.notice.c_str());
            data_dir = folder.dir;
        }
        const std::vector<ElementSet> sets = load_elements(o, data_dir, err);
        std::vector<size_t> chosen = select(sets, o.sats);
        // Old sets: a warning; with --max-age, left out.
        const double max_age = o.max_age_days.value_or(kMaxElementAgeDays);
        const OldSets old = find_old_sets(sets, chosen, from, max_age);
        if (!old.old.empty()) {
            std::fprintf(err, "zorp90: warning: %s\n", old_sets_warning(old, chosen.size(), max_age).c_str());
            if (o.max_age_days) {
                std::erase_if(chosen, [&](size_t i) {
                    return std::binary_search(old.old.begin(), old.old.end(), i);
                });
                std::fprintf(err, "zorp90: %zu element sets older than %g days left out\n", old.old.size(), max_age);
            }
        }
        const std::vector<StationSpec> stations = load_stations(o, data_dir);
        std::FILE* target = out;
        if (!o.output_file.empty()) {
            // Opening the output empties it: never one of the inputs.
            std::vector<std::pair<std::string, const char*>> inputs;
            for (const std::string& f : element_files(o, data_dir)) inputs.emplace_back(f, "--elements");
            if (!o.stations_file.empty()) inputs.emplace_back(o.stations_file, "--stations");
            if (!o.mask_file.empty()) inputs.emplace_back(o.mask_file, "--mask");
            if (o.stations_file.empty() && o.at.empty())
                inputs.emplace_back(o.station_file.empty() ? data_path(DataPaths{data_dir, ""}, kStationFile)
                                                           : o.station_file,
                                    "--station");
            for (const auto& [path, option] : inputs)
                if (same_file(o.output_file, path))
                    throw UsageError{"--output " + o.output_file + " is an input of the run (" + option + " " + path +
                                     "); writing it would lose it"};
            std::string error;
            target = open_output_file(o.output_file, error);
            if (!target) throw InputError{error};
        }
        // (The file is closed however the run ends.)
        struct Closer {
            std::FILE* f;
            const std::string& path;
            bool closed = false;
            ~Closer() {
                std::string error;
                if (!closed) close_output_file(f, path, error);
            }
        } closer{target, o.output_file, target == out};
        ModeOutput output(target);
        errno = 0;
        const int status = look ? run_look(o, sets, chosen, stations, from, to, series, output)
                                : run_passes(o, sets, chosen, stations, from, to, output, err);
        output.finish();
        if (target != out) {
            std::string error;
            closer.closed = true;
            if (!close_output_file(target, o.output_file, error)) throw InputError{error};
        }
        return status;
    } catch (const RunStopped& e) {
        return e.status;
    } catch (const InputError& e) {
        if (!e.message.empty()) std::fprintf(err, "zorp90: %s\n", e.message.c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "zorp90: not enough memory for this run (fewer satellites, stations or days need less)\n");
        return 1;
    }
}

}  // namespace

bool mode_number(const std::string& text, double& out) {
    return read_decimal(text, out);
}

int list_passes(const ModeInputs& in, const PassSettings& s, std::FILE* out, std::FILE* err) {
    ModeOptions o;
    static_cast<ModeInputs&>(o) = in;
    static_cast<PassSettings&>(o) = s;
    return run(o, out, err);
}

int list_looks(const ModeInputs& in, const LookSettings& s, std::FILE* out, std::FILE* err) {
    ModeOptions o;
    static_cast<ModeInputs&>(o) = in;
    static_cast<LookSettings&>(o) = s;
    o.look = true;
    return run(o, out, err);
}

}  // namespace zorp

// ---- The readers for other commands (app/mode_inputs.h) ----------------------------

namespace zorp {

std::string mode_data_folder(const ModeInputs& in, std::FILE* err) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const DataFolder folder = choose_data_folder({in.data_dir, xdg ? xdg : "", home ? home : "", bundled_sample_dir()});
    if (!folder.error.empty()) throw ModeInputError{folder.error};
    if (!folder.notice.empty()) std::fprintf(err, "zorp90: %s\n", folder.notice.c_str());
    return folder.dir;
}

std::vector<ElementSet> mode_elements(const ModeInputs& in, const std::string& data_dir, std::FILE* err) {
    ModeOptions o;
    static_cast<ModeInputs&>(o) = in;
    try {
        return load_elements(o, data_dir, err);
    } catch (const InputError& e) {
        throw ModeInputError{e.message};
    }
}

std::vector<NamedSite> mode_stations(const ModeInputs& in, const std::string& data_dir) {
    ModeOptions o;
    static_cast<ModeInputs&>(o) = in;
    check_combinations(o);
    try {
        std::vector<NamedSite> out;
        for (StationSpec& s : load_stations(o, data_dir)) out.push_back({std::move(s.name), s.observer, s.mask});
        return out;
    } catch (const InputError& e) {
        throw ModeInputError{e.message};
    }
}

void mode_window(const ModeInputs& in, UtcTime& from, UtcTime& to) {
    ModeOptions o;
    static_cast<ModeInputs&>(o) = in;
    check_combinations(o);
    from = time_value(o.from, "--from");
    if (o.to_given) {
        to = time_value(o.to, "--to");
    } else {
        to = add_seconds(from, o.hours ? *o.hours * 3600 : o.days ? *o.days * 86400 : 86400);
    }
    if (to < from) throw UsageError{"--to lies before --from"};
    if (seconds_between(from, to) > 3660.0 * 86400) throw UsageError{"the window is longer than ten years"};
}

UtcTime mode_time(const std::string& text, const char* option) { return time_value(text, option); }

UtcTime system_utc() { return now_utc(); }

}  // namespace zorp

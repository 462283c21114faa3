#include "app/modes.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>

#include "app/data_folder.h"
#include "app/selection.h"
#include "core/passes.h"
#include "core/propagator.h"
#include "core/text.h"
#include "core/time.h"
#include "formats/csv.h"
#include "formats/data_files.h"
#include "formats/element_reader.h"
#include "formats/errors.h"
#include "formats/mask_file.h"
#include "formats/output_file.h"
#include "formats/station_file.h"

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
}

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

std::vector<ElementSet> load_elements(const ModeOptions& o, const std::string& data_dir, std::FILE* err) {
    std::vector<std::string> files = o.elements;
    if (files.empty()) files.push_back(data_path(DataPaths{data_dir, ""}, kElementFile));
    std::vector<ElementSet> sets;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string text = read_input(files[i]);
        ElementFileResult r = read_element_text(text, files[i]);
        for (const ElementProblem& w : r.warnings) std::fprintf(err, "zorp90: warning: %s\n", w.text().c_str());
        for (const ElementProblem& e : r.errors) std::fprintf(err, "zorp90: %s\n", e.text().c_str());
        if (r.format == ElementFormat::Unknown || (r.sets.empty() && !r.errors.empty())) {
            throw InputError{r.errors.empty() ? files[i] + ": no element sets" : r.errors.front().text()};
        }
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

bool parse_place(const std::string& text, double& lat, double& lon, double& alt) {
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
    return lat >= -90 && lat <= 90 && lon >= -180 && lon <= 360 && alt > -12000 && alt < 100000;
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
        if (!parse_place(o.at, lat, lon, alt))
            throw UsageError{"bad --at value \"" + o.at + "\" (LAT,LON[,ALT_M]: degrees north, degrees east, metres)"};
        if (lon > 180) lon -= 360;
        out.push_back({o.at, make_observer(lat, lon, alt), {}});
        return out;
    }
    if (!o.stations_file.empty()) {
        const std::string text = read_input(o.stations_file);
        const std::vector<CsvRecord> recs = csv_records(text);
        const auto bad = [&](int line, const std::string& why) {
            return InputError{o.stations_file + ":" + std::to_string(line) + ": " + why};
        };
        if (recs.empty()) throw bad(1, "no header name,latitude,longitude,altitude_m");
        std::vector<std::string> header = recs[0].fields;
        for (std::string& h : header) h = trim(h);
        std::vector<std::string> columns{"name", "latitude", "longitude", "altitude_m"};
        if (header.size() == 5) columns.push_back("mask");
        if (header != columns)
            throw bad(recs[0].line, "the header must be name,latitude,longitude,altitude_m (and a fifth column mask)");
        // A mask's path is taken from the CSV's folder.
        const size_t slash = o.stations_file.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : o.stations_file.substr(0, slash + 1);
        for (size_t i = 1; i < recs.size(); ++i) {
            const CsvRecord& r = recs[i];
            if (!r.fault.empty()) throw bad(r.line, r.fault);
            if (r.fields.size() != columns.size())
                throw bad(r.line, "a station takes " + std::to_string(columns.size()) + " fields");
            double lat, lon, alt;
            if (!mode_number(trim(r.fields[1]), lat) || !mode_number(trim(r.fields[2]), lon) ||
                !mode_number(trim(r.fields[3]), alt) || lat < -90 || lat > 90 || lon < -180 || lon > 360)
                throw bad(r.line, "latitude, longitude or altitude unreadable or out of range");
            if (lon > 180) lon -= 360;
            out.push_back({r.fields[0], make_observer(lat, lon, alt), {}});
            if (columns.size() == 5 && !trim(r.fields[4]).empty()) {
                const std::string mask = trim(r.fields[4]);
                const std::string path = mask[0] == '/' ? mask : folder + mask;
                try {
                    out.back().mask = load_mask(path);
                } catch (const InputError& e) {
                    throw bad(r.line, "mask: " + e.message);
                }
            }
        }
        if (out.empty()) throw bad(1, "no stations");
        return out;
    }
    const std::string path = o.station_file.empty() ? data_path(DataPaths{data_dir, ""}, kStationFile) : o.station_file;
    Station st;
    std::string warnings;
    try {
        parse_station_text(st, read_input(path), path, warnings);
    } catch (const FatalError& e) {
        throw InputError{e.what()};
    }
    out.push_back({trim(st.station_id), make_observer(st), {}});
    return out;
}

// ---- Output -----------------------------------------------------------------------

std::string fixed(double v, int decimals) {
    // The exact decimal rounding that printf's "%.*f" gives, without its
    // cost (a look row has fifteen numbers).
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    const std::string_view text(buf, r.ec == std::errc() ? size_t(r.ptr - buf) : 0);
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string_view::npos)
        return std::string(text.substr(1));  // no "-0.00"
    return std::string(text);
}

double rounded(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::nearbyint(v * scale) / scale;
}

// One output row: its fields as text (empty for a missing value) and, for
// JSON, as values.
struct Row {
    std::vector<std::string> text;
    nlohmann::ordered_json json;
};

std::string csv_line(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += ',';
        line += csv_field(fields[i]);
    }
    line += '\n';
    return line;
}

// The output: a header, then blocks of rows. CSV and JSON rows are written
// as they come; text rows are aligned by the widths of the rows so far.
class Table {
public:
    Table(std::FILE* out, Format f, std::vector<std::string> columns, std::vector<bool> numeric)
        : out_(out), format_(f), columns_(std::move(columns)), numeric_(std::move(numeric)) {}

    void begin() {
        if (format_ == Format::Csv) {
            write(csv_line(columns_));
        } else if (format_ == Format::Json) {
            write("[");
        } else {
            widths_.resize(columns_.size());
            for (size_t i = 0; i < columns_.size(); ++i) widths_[i] = columns_[i].size();
        }
    }
    // One row's text in this table's format, for write_formatted (text: the
    // fields joined by a unit separator, aligned when written).
    std::string format_row(const Row& r) const {
        if (format_ == Format::Csv) return csv_line(r.text);
        if (format_ == Format::Json) return r.json.dump();
        // A table for the terminal: no control characters from the files
        // (the unit separator among them, so a field never splits).
        std::string joined;
        for (const std::string& f : r.text) {
            for (char ch : f) joined += (unsigned char)ch < 0x20 || ch == 0x7f ? '?' : ch;
            joined += '\x1f';
        }
        return joined;
    }
    void write_formatted(const std::vector<std::string>& rows) {
        if (format_ == Format::Csv) {
            for (const std::string& r : rows) write(r);
        } else if (format_ == Format::Json) {
            for (const std::string& r : rows) {
                write(first_ ? "\n  " : ",\n  ");
                first_ = false;
                write(r);
            }
        } else {
            std::vector<std::vector<std::string>> cells;
            cells.reserve(rows.size());
            for (const std::string& r : rows) {
                std::vector<std::string> c;
                size_t from = 0;
                for (size_t at; (at = r.find('\x1f', from)) != std::string::npos; from = at + 1)
                    c.push_back(r.substr(from, at - from));
                for (size_t i = 0; i < c.size() && i < widths_.size(); ++i)
                    widths_[i] = std::max(widths_[i], c[i].size());
                cells.push_back(std::move(c));
            }
            if (!header_done_) {
                print_text_line(columns_, false);
                std::vector<std::string> rule;
                for (size_t w : widths_) rule.push_back(std::string(w, '-'));
                print_text_line(rule, false);
                header_done_ = true;
            }
            for (const std::vector<std::string>& c : cells) print_text_line(c, true);
        }
    }
    // Formatted rows (format_row's), written in order.
    void write_views(const std::vector<std::string_view>& rows) {
        if (format_ == Format::Csv) {
            for (std::string_view r : rows) std::fwrite(r.data(), 1, r.size(), out_);
        } else if (format_ == Format::Json) {
            for (std::string_view r : rows) {
                write(first_ ? "\n  " : ",\n  ");
                first_ = false;
                std::fwrite(r.data(), 1, r.size(), out_);
            }
        } else {
            write_formatted(std::vector<std::string>(rows.begin(), rows.end()));
        }
    }
    void block(const std::vector<Row>& rows) {
        std::vector<std::string> f;
        f.reserve(rows.size());
        for (const Row& r : rows) f.push_back(format_row(r));
        write_formatted(f);
    }
    void end() {
        if (format_ == Format::Json) write(first_ ? "]\n" : "\n]\n");
        if (format_ == Format::Text && !header_done_) write_formatted({});
        std::fflush(out_);
    }
    Format format() const { return format_; }

private:
    void write(const std::string& s) { std::fwrite(s.data(), 1, s.size(), out_); }
    void print_text_line(const std::vector<std::string>& cells, bool row) {
        std::string line;
        for (size_t i = 0; i < cells.size(); ++i) {
            const std::string& c = cells[i].empty() && row ? kMissing : cells[i];
            const size_t pad = widths_[i] > c.size() ? widths_[i] - c.size() : 0;
            if (i) line += "  ";
            if (numeric_[i]) line.append(pad, ' ');
            line += c;
            if (!numeric_[i] && i + 1 < cells.size()) line.append(pad, ' ');
        }
        line += '\n';
        write(line);
    }

    inline static const std::string kMissing = "-";
    std::FILE* out_;
    Format format_;
    std::vector<std::string> columns_;
    std::vector<bool> numeric_;
    std::vector<size_t> widths_;
    bool first_ = true;
    bool header_done_ = false;
};

nlohmann::ordered_json number_or_null(bool has, double v) { return has ? nlohmann::ordered_json(v) : nullptr; }

// Runs work(i) for i in 0 .. n - 1 on up to `threads` threads.
template <class F>
void parallel_for(size_t n, unsigned threads, F work) {
    std::atomic<size_t> next{0};
    const auto run = [&] {
        for (size_t i; (i = next++) < n;) work(i);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < std::min<size_t>(threads, n); ++t) pool.emplace_back(run);
    run();
    for (std::thread& t : pool) t.join();
}

// ---- passes -------------------------------------------------------------------------

Row pass_row(const StationSpec& st, const ElementSet& sat, const Pass& p, bool json) {
    Row r;
    const auto time = [](const PassPoint& pt) { return format_iso8601(pt.time, 0); };
    const std::string aos = p.has_aos ? time(p.aos) : "";
    const std::string los = p.has_los ? time(p.los) : "";
    const bool duration = p.has_aos && p.has_los;
    const double dur = duration ? std::nearbyint(seconds_between(p.aos.time, p.los.time)) : 0;
    const std::string name = trim(sat.name);
    r.text = {st.name,
              name,
              std::to_string(sat.catalog_number),
              aos,
              p.has_aos ? fixed(p.aos.azimuth_deg, 2) : "",
              time(p.max),
              fixed(p.max.elevation_deg, 2),
              fixed(p.max.azimuth_deg, 2),
              los,
              p.has_los ? fixed(p.los.azimuth_deg, 2) : "",
              duration ? fixed(dur, 0) : "",
              visibility_name(p.visibility)};
    if (!json) return r;
    nlohmann::ordered_json& j = r.json;
    j["station"] = st.name;
    j["satellite"] = name;
    j["norad_id"] = sat.catalog_number;
    j["aos_utc"] = p.has_aos ? nlohmann::ordered_json(aos) : nullptr;
    j["aos_azimuth"] = number_or_null(p.has_aos, rounded(p.aos.azimuth_deg, 2));
    j["max_utc"] = time(p.max);
    j["max_elevation"] = rounded(p.max.elevation_deg, 2);
    j["max_azimuth"] = rounded(p.max.azimuth_deg, 2);
    j["los_utc"] = p.has_los ? nlohmann::ordered_json(los) : nullptr;
    j["los_azimuth"] = number_or_null(p.has_los, rounded(p.los.azimuth_deg, 2));
    j["duration_s"] = duration ? nlohmann::ordered_json(int64_t(dur)) : nullptr;
    j["visibility"] = visibility_name(p.visibility);
    return r;
}

const std::vector<std::string> kPassColumns = {"station", "satellite", "norad_id", "aos_utc", "aos_azimuth",
                                               "max_utc", "max_elevation", "max_azimuth", "los_utc",
                                               "los_azimuth", "duration_s", "visibility"};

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
// catalogue number) in the output's order, the same for every block of a run.
struct OutputRanks {
    std::vector<int> station, sat;
    OutputRanks(const std::vector<StationSpec>& stations, const std::vector<const ElementSet*>& sats) {
        station = ranks(stations.size(), [&](size_t a, size_t b) { return stations[a].name < stations[b].name; });
        std::vector<std::string> names;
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
    Pass pass;
};

class PassOrder {
public:
    PassOrder(const std::vector<StationSpec>& stations, const std::vector<const ElementSet*>& sats)
        : stations_(stations), sats_(sats) {}
    // Before, after or level on the keys (the line left out).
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
        return csv_line(pass_row(stations_[size_t(r.pass.station)], *sats_[r.sat], r.pass, false).text);
    }

private:
    const std::vector<StationSpec>& stations_;
    const std::vector<const ElementSet*>& sats_;
};

// Runs work(i, worker) for i in 0 .. n - 1 on up to `threads` threads, each
// with its own worker number below `threads`.
template <class F>
void parallel_for_workers(size_t n, unsigned threads, F work) {
    std::atomic<size_t> next{0};
    const auto run = [&](unsigned worker) {
        for (size_t i; (i = next++) < n;) work(i, worker);
    };
    std::vector<std::thread> pool;
    const unsigned used = unsigned(std::min<size_t>(threads, n));
    for (unsigned t = 1; t < used; ++t) pool.emplace_back(run, t);
    run(0);
    for (std::thread& t : pool) t.join();
}

// A worker's sorted rows of a block, formatted into one buffer.
struct SortedRun {
    std::vector<FoundPass> rows;
    std::string text;
    std::vector<size_t> ends;  // where each row's text ends
    std::string_view row_text(size_t i) const {
        const size_t from = i ? ends[i - 1] : 0;
        return std::string_view(text).substr(from, ends[i] - from);
    }
};

// Sorts a worker's rows and formats them; rows shown at `keep_from` or later
// are moved to `later` (they belong with the next block's).
void sort_and_format(SortedRun& run, const PassOrder& order, const Table& table,
                     const std::vector<StationSpec>& stations, const std::vector<const ElementSet*>& sats,
                     int64_t keep_from, std::vector<FoundPass>& later) {
    std::sort(run.rows.begin(), run.rows.end(), order);
    auto cut = std::partition_point(run.rows.begin(), run.rows.end(),
                                    [&](const FoundPass& r) { return r.second < keep_from; });
    later.assign(std::make_move_iterator(cut), std::make_move_iterator(run.rows.end()));
    run.rows.erase(cut, run.rows.end());
    run.text.clear();
    run.ends.clear();
    run.ends.reserve(run.rows.size());
    const bool json = table.format() == Format::Json;
    for (const FoundPass& r : run.rows) {
        run.text += table.format_row(pass_row(stations[size_t(r.pass.station)], *sats[r.sat], r.pass, json));
        run.ends.push_back(run.text.size());
    }
}

// Writes the workers' sorted runs merged into one order.
void write_merged(Table& table, const std::vector<SortedRun>& runs, const PassOrder& order) {
    // A heap of the runs by their next row.
    std::vector<std::pair<size_t, size_t>> heads;  // (run, row)
    for (size_t r = 0; r < runs.size(); ++r)
        if (!runs[r].rows.empty()) heads.push_back({r, 0});
    const auto after = [&](const std::pair<size_t, size_t>& a, const std::pair<size_t, size_t>& b) {
        const FoundPass& x = runs[a.first].rows[a.second];
        const FoundPass& y = runs[b.first].rows[b.second];
        const int k = PassOrder::keys(x, y);
        if (k != 0) return k > 0;
        return order.line(y) < order.line(x);
    };
    std::make_heap(heads.begin(), heads.end(), after);
    constexpr size_t kBatch = 4096;
    std::vector<std::string_view> batch;
    batch.reserve(kBatch);
    while (!heads.empty()) {
        std::pop_heap(heads.begin(), heads.end(), after);
        auto& h = heads.back();
        batch.push_back(runs[h.first].row_text(h.second));
        if (++h.second < runs[h.first].rows.size()) {
            std::push_heap(heads.begin(), heads.end(), after);
        } else {
            heads.pop_back();
        }
        if (batch.size() == kBatch) {
            table.write_views(batch);
            batch.clear();
        }
    }
    table.write_views(batch);
}

// The length of the blocks of time whose rows are found, sorted and written
// together: about a million rows a block (a pair of satellite and station
// has some six passes a day), so that memory stays bounded however many
// satellites and stations there are; between ten minutes and a day.
double block_seconds(size_t satellites, size_t stations) {
    const double pairs = double(std::max<size_t>(1, satellites)) * double(std::max<size_t>(1, stations));
    return std::clamp(86400.0 * 1e6 / (6 * pairs), 600.0, 86400.0);
}

int run_passes(const ModeOptions& o, const std::vector<ElementSet>& all, const std::vector<size_t>& chosen,
               const std::vector<StationSpec>& stations, UtcTime from, UtcTime to, std::FILE* out,
               std::FILE* err) {
    // This run's share of the satellites: positions K, K + N, ... of the input.
    std::vector<const ElementSet*> mine;
    for (size_t i = 0; i < chosen.size(); ++i)
        if (int(i % size_t(o.shard_n)) == o.shard_k - 1) mine.push_back(&all[chosen[i]]);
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
    const unsigned threads = o.threads > 0 ? unsigned(o.threads) : std::max(1u, std::thread::hardware_concurrency());

    Table table(out, o.format, kPassColumns,
                {false, false, true, false, true, false, true, true, false, true, true, false});
    table.begin();
    std::vector<bool> stopped(mine.size(), false);
    const OutputRanks ranks(stations, mine);
    const PassOrder order(stations, mine);
    // The block's length depends on the whole run's satellites (not on this
    // shard's, nor on the threads), so every run cuts the window alike.
    const double block = block_seconds(chosen.size(), stations.size());
    std::vector<SortedRun> runs(threads);
    std::vector<std::vector<FoundPass>> never_rose(threads);  // rows without an AOS come last
    std::vector<std::vector<FoundPass>> later(threads);
    std::vector<FoundPass> carried;  // rows shown in the next block's first second
    std::vector<SatellitePasses> failures(mine.size());
    // A block at a time: each worker keeps the rows of the satellites it
    // computed, sorts and formats them; the runs are merged as they are
    // written, and the block's memory goes before the next is computed.
    for (UtcTime c0 = from; c0 < to;) {
        const UtcTime c1 = std::min(to, add_seconds(c0, block));
        for (SortedRun& r : runs) r.rows.clear();
        parallel_for_workers(mine.size(), threads, [&](size_t i, unsigned worker) {
            if (stopped[i]) return;
            SatellitePasses found = find_passes(*models[i], observers, w, c0, c1);
            for (Pass& p : found.passes) {
                FoundPass f{p.has_aos ? shown_second(p.aos.time) : 0, ranks.station[size_t(p.station)],
                            ranks.sat[i], uint32_t(i), p};
                (p.has_aos ? runs[worker].rows : never_rose[worker]).push_back(f);
            }
            if (found.failed != ModelStatus::Ok) {
                found.passes.clear();
                failures[i] = std::move(found);
            }
        });
        for (size_t i = 0; i < mine.size(); ++i) {
            if (stopped[i] || failures[i].failed == ModelStatus::Ok) continue;
            stopped[i] = true;
            std::fprintf(err, "zorp90: %s (%d) is left out from %s: %s\n", trim(mine[i]->name).c_str(),
                         mine[i]->catalog_number, format_iso8601(failures[i].failed_at, 0).c_str(),
                         failures[i].reason);
        }
        runs[0].rows.insert(runs[0].rows.end(), carried.begin(), carried.end());
        // Rows whose AOS rounds up into the next block's first second go with that block's.
        const int64_t keep_from = c1 < to ? shown_second(c1) : INT64_MAX;
        parallel_for_workers(runs.size(), threads, [&](size_t r, unsigned) {
            sort_and_format(runs[r], order, table, stations, mine, keep_from, later[r]);
        });
        carried.clear();
        for (std::vector<FoundPass>& l : later) carried.insert(carried.end(), l.begin(), l.end());
        write_merged(table, runs, order);
        c0 = c1;
    }
    for (size_t r = 0; r < runs.size(); ++r) runs[r].rows = std::move(never_rose[r]);
    parallel_for_workers(runs.size(), threads, [&](size_t r, unsigned) {
        sort_and_format(runs[r], order, table, stations, mine, INT64_MAX, later[r]);
    });
    write_merged(table, runs, order);
    table.end();
    return 0;
}

// ---- look -------------------------------------------------------------------------

const std::vector<std::string> kLookColumns = {
    "station",      "satellite",    "norad_id",     "time_utc",     "azimuth",       "elevation",
    "range_km",     "range_rate_km_s", "doppler_hz", "sub_latitude", "sub_longitude", "height_km",
    "teme_x_km",    "teme_y_km",    "teme_z_km",    "teme_vx_km_s", "teme_vy_km_s",  "teme_vz_km_s",
    "above_mask",   "status"};

// What a look row shows, from one state of the satellite.
struct LookValues {
    bool ok = false;
    double azimuth = 0, elevation = 0, range = 0, range_rate = 0, lat = 0, east = 0, height = 0;
    Vec3 position, velocity;  // TEME
    bool above = false;
    const char* status = "";
};

LookValues look_values(const StationSpec& st, const SatState& s) {
    LookValues r;
    r.ok = s.status == ModelStatus::Ok;
    r.status = r.ok ? "" : s.reason;
    if (!r.ok) return r;
    // The look angles, range rate and sub-satellite point all come from this
    // state, the very Earth-fixed state the pass engine samples.
    const Topocentric look = look_angles(st.observer, s.earth_fixed);
    const Geodetic sub = geodetic_of(s.earth_fixed.position_km);
    r.range_rate = look.range_rate_km_s;
    r.lat = sub.latitude_deg;
    r.east = sub.longitude_deg;
    if (r.east <= -180) r.east += 360;
    r.azimuth = look.azimuth_deg;
    r.elevation = look.elevation_deg;
    r.range = look.range_km;
    r.height = sub.height_km;
    r.position = s.inertial_km;
    r.velocity = s.velocity_km_s;
    // Above the station's horizon mask (the horizon itself without one).
    r.above = look.elevation_deg >= st.mask.elevation_at(look.azimuth_deg);
    return r;
}

Row look_row(const StationSpec& st, const ElementSet& sat, const LookValues& lv, const std::string& time,
             const std::optional<double>& freq_mhz, bool json) {
    Row r;
    const bool ok = lv.ok;
    const std::string name = trim(sat.name);
    nlohmann::ordered_json& j = r.json;
    if (json) {
        j["station"] = st.name;
        j["satellite"] = name;
        j["norad_id"] = sat.catalog_number;
        j["time_utc"] = time;
    }
    r.text = {st.name, name, std::to_string(sat.catalog_number), time};
    const auto put = [&](const char* key, bool has, double value, int decimals) {
        r.text.push_back(has ? fixed(value, decimals) : "");
        if (json) j[key] = has ? nlohmann::ordered_json(rounded(value, decimals)) : nullptr;
    };
    put("azimuth", ok, lv.azimuth, 4);
    put("elevation", ok, lv.elevation, 4);
    put("range_km", ok, lv.range, 6);
    put("range_rate_km_s", ok, lv.range_rate, 9);
    put("doppler_hz", ok && freq_mhz.has_value(),
        freq_mhz ? doppler_shift_hz(*freq_mhz * 1e6, lv.range_rate) : 0, 1);
    put("sub_latitude", ok, lv.lat, 4);
    put("sub_longitude", ok, lv.east, 4);
    put("height_km", ok, lv.height, 6);
    put("teme_x_km", ok, lv.position.x, 6);
    put("teme_y_km", ok, lv.position.y, 6);
    put("teme_z_km", ok, lv.position.z, 6);
    put("teme_vx_km_s", ok, lv.velocity.x, 9);
    put("teme_vy_km_s", ok, lv.velocity.y, 9);
    put("teme_vz_km_s", ok, lv.velocity.z, 9);
    r.text.push_back(ok ? (lv.above ? "true" : "false") : "");
    if (json) j["above_mask"] = ok ? nlohmann::ordered_json(lv.above) : nullptr;
    r.text.push_back(lv.status);
    if (json) j["status"] = lv.status;
    return r;
}

// fixed() appended to a buffer.
void append_fixed(std::string& out, double v, int decimals) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return;
    const char* b = buf;
    if (r.ptr - buf > 1 && buf[0] == '-' && std::all_of(buf + 1, r.ptr, [](char c) { return c == '0' || c == '.'; }))
        ++b;  // no "-0.00"
    out.append(b, size_t(r.ptr - b));
}

// A look row as CSV, appended to a buffer: the bytes of csv_line(look_row(...).text).
void append_look_csv(std::string& out, const std::string& station, const std::string& sat,
                     const std::string& norad, const std::string& time, const LookValues& lv,
                     const std::optional<double>& freq_mhz) {
    out += station;
    out += ',';
    out += sat;
    out += ',';
    out += norad;
    out += ',';
    out += time;
    const auto put = [&](bool has, double value, int decimals) {
        out += ',';
        if (has) append_fixed(out, value, decimals);
    };
    const bool ok = lv.ok;
    put(ok, lv.azimuth, 4);
    put(ok, lv.elevation, 4);
    put(ok, lv.range, 6);
    put(ok, lv.range_rate, 9);
    put(ok && freq_mhz.has_value(), freq_mhz ? doppler_shift_hz(*freq_mhz * 1e6, lv.range_rate) : 0, 1);
    put(ok, lv.lat, 4);
    put(ok, lv.east, 4);
    put(ok, lv.height, 6);
    put(ok, lv.position.x, 6);
    put(ok, lv.position.y, 6);
    put(ok, lv.position.z, 6);
    put(ok, lv.velocity.x, 9);
    put(ok, lv.velocity.y, 9);
    put(ok, lv.velocity.z, 9);
    out += ',';
    if (ok) out += lv.above ? "true" : "false";
    out += ',';
    out += csv_field(lv.status);
    out += '\n';
}

int run_look(const ModeOptions& o, const std::vector<ElementSet>& all, const std::vector<size_t>& chosen,
             const std::vector<StationSpec>& stations, UtcTime from, UtcTime to, bool series, std::FILE* out) {
    std::vector<std::unique_ptr<Propagator>> models;
    for (size_t i : chosen) models.push_back(make_propagator(o.model, all[i]));
    Table table(out, o.format, kLookColumns,
                {false, false, true, false, true, true, true, true, true, true, true, true, true, true, true,
                 true, true, true, false, false});
    table.begin();
    // The names as CSV writes them, once.
    std::vector<std::string> station_csv, sat_csv, norad;
    for (const StationSpec& st : stations) station_csv.push_back(csv_field(st.name));
    for (size_t i : chosen) {
        sat_csv.push_back(csv_field(trim(all[i].name)));
        norad.push_back(std::to_string(all[i].catalog_number));
    }
    // The times: from --from every --step up to --to (both ends), or the one time.
    const double step = series ? *o.step : 0;
    const double span = seconds_between(from, to);
    long times = 1;
    if (series)
        while (double(times) * step <= span + 1e-6) ++times;
    const size_t n = chosen.size(), ns = stations.size();
    // Blocks of times of some 100,000 rows; in a block, a task is a group of
    // 64 satellites at one time: their states once, then the rows of each
    // station, formatted into the task's own buffers.
    constexpr size_t kGroup = 64;
    const size_t groups = std::max<size_t>(1, (n + kGroup - 1) / kGroup);
    const long block = long(std::max<size_t>(1, 100000 / std::max<size_t>(1, n * ns)));
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const Format format = o.format;
    std::vector<std::string> pieces;
    for (long k0 = 0; k0 < times; k0 += block) {
        const long nb = std::min(block, times - k0);
        pieces.assign(size_t(nb) * ns * groups, std::string());
        parallel_for_workers(size_t(nb) * groups, threads, [&](size_t task, unsigned) {
            const long k = k0 + long(task / groups);
            const size_t g = task % groups;
            const UtcTime t = add_seconds(from, double(k) * step);
            const std::string time = format_iso8601(t, 3);
            const size_t first = g * kGroup, last = std::min(n, first + kGroup);
            SatState states[kGroup];
            for (size_t i = first; i < last; ++i) states[i - first] = models[i]->state(t);
            for (size_t st = 0; st < ns; ++st) {
                std::string& piece = pieces[(size_t(k - k0) * ns + st) * groups + g];
                for (size_t i = first; i < last; ++i) {
                    const LookValues lv = look_values(stations[st], states[i - first]);
                    if (format == Format::Csv) {
                        append_look_csv(piece, station_csv[st], sat_csv[i], norad[i], time, lv, o.freq_mhz);
                    } else {
                        piece += table.format_row(
                            look_row(stations[st], all[chosen[i]], lv, time, o.freq_mhz, format == Format::Json));
                        piece += '\n';
                    }
                }
            }
        });
        for (long kk = 0; kk < nb; ++kk) {
            const std::string* at = &pieces[size_t(kk) * ns * groups];
            if (format == Format::Csv) {
                for (size_t p = 0; p < ns * groups; ++p) std::fwrite(at[p].data(), 1, at[p].size(), out);
                continue;
            }
            // JSON rows and text rows are single lines; a time's rows are
            // written together (the text table aligns them as one block).
            std::vector<std::string_view> rows;
            for (size_t p = 0; p < ns * groups; ++p) {
                std::string_view v = at[p];
                for (size_t nl; (nl = v.find('\n')) != std::string_view::npos; v.remove_prefix(nl + 1))
                    rows.push_back(v.substr(0, nl));
            }
            table.write_views(rows);
        }
    }
    table.end();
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
            if (o.to_given) {
                to = time_value(o.to, "--to");
            } else {
                const double seconds = o.hours ? *o.hours * 3600 : o.days ? *o.days * 86400 : 86400;
                to = add_seconds(from, seconds);
            }
            if (to < from) throw UsageError{"--to lies before --from"};
            if (seconds_between(from, to) > 3660.0 * 86400) throw UsageError{"the window is longer than ten years"};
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
        const std::vector<size_t> chosen = select(sets, o.sats);
        const std::vector<StationSpec> stations = load_stations(o, data_dir);
        std::FILE* target = out;
        if (!o.output_file.empty()) {
            std::string error;
            target = open_output_file(o.output_file, error);
            if (!target) throw InputError{error};
        }
        errno = 0;
        const int status = look ? run_look(o, sets, chosen, stations, from, to, series, target)
                                : run_passes(o, sets, chosen, stations, from, to, target, err);
        if (target != out) {
            std::string error;
            if (!close_output_file(target, o.output_file, error)) throw InputError{error};
            return status;
        }
        if (std::fflush(out) != 0 || std::ferror(out)) {
            const int e = errno;
            throw InputError{std::string("the output cannot be written") + (e ? ": " + std::string(std::strerror(e)) : "")};
        }
        return status;
    } catch (const InputError& e) {
        std::fprintf(err, "zorp90: %s\n", e.message.c_str());
        return 1;
    }
}

}  // namespace

bool mode_number(const std::string& text, double& out) {
    const char* b = text.c_str();
    const char* e = b + text.size();
    if (b != e && *b == '+') ++b;
    const auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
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

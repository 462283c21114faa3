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
#include "app/mode_inputs.h"
#include "app/selection.h"
#include "core/passes.h"
#include "core/propagator.h"
#include "core/text.h"
#include "core/time.h"
#include "formats/csv.h"
#include "formats/data_files.h"
#include "formats/element_reader.h"
#include "formats/errors.h"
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
    Site site;
};

// One run's options: the shared ones and the mode's own.
struct ModeOptions : ModeInputs, PassSettings, LookSettings {
    bool look = false;
};

void check_combinations(const ModeOptions& o) {
    const int observers = !o.station_file.empty() + !o.stations_file.empty() + !o.at.empty();
    if (observers > 1) throw UsageError{"give one of --station, --at and --stations"};
    if (o.to_given + o.hours.has_value() + o.days.has_value() > 1)
        throw UsageError{"give one of --to, --hours and --days"};
    if (o.look && o.time_given && (o.step || o.from_given || o.to_given || o.hours || o.days))
        throw UsageError{"--time gives one time; a series takes --from, --to (or --hours, --days) and --step"};
}

UtcTime now_utc() {
    // The system clock counts UTC.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return UtcTime{int64_t(ts.tv_sec) * kMicrosPerSecond + ts.tv_nsec / 1000};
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

std::vector<StationSpec> load_stations(const ModeOptions& o, const std::string& data_dir) {
    std::vector<StationSpec> out;
    if (!o.at.empty()) {
        double lat, lon, alt;
        if (!parse_place(o.at, lat, lon, alt))
            throw UsageError{"bad --at value \"" + o.at + "\" (LAT,LON[,ALT_M]: degrees north, degrees east, metres)"};
        if (lon > 180) lon -= 360;
        out.push_back({o.at, make_site(lat, lon, alt)});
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
        if (header != std::vector<std::string>{"name", "latitude", "longitude", "altitude_m"})
            throw bad(recs[0].line, "the header must be name,latitude,longitude,altitude_m");
        for (size_t i = 1; i < recs.size(); ++i) {
            const CsvRecord& r = recs[i];
            if (!r.fault.empty()) throw bad(r.line, r.fault);
            if (r.fields.size() != 4) throw bad(r.line, "a station takes 4 fields");
            double lat, lon, alt;
            if (!mode_number(trim(r.fields[1]), lat) || !mode_number(trim(r.fields[2]), lon) ||
                !mode_number(trim(r.fields[3]), alt) || lat < -90 || lat > 90 || lon < -180 || lon > 360)
                throw bad(r.line, "latitude, longitude or altitude unreadable or out of range");
            if (lon > 180) lon -= 360;
            out.push_back({r.fields[0], make_site(lat, lon, alt)});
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
    out.push_back({trim(st.station_id), make_site(st)});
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

// One pass as found (passes[sat][index]), formatted only when written.
struct PassRecord {
    int64_t aos_second;  // the AOS rounded to the second, as shown
    uint32_t sat;        // index into the run's satellites
    uint32_t index;
};
using PassLists = std::vector<std::vector<Pass>>;  // a list for each of the run's satellites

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
// catalogue number) in the output's order, the same for every day of a run.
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

// The order of the output: AOS (as shown), station name, satellite name,
// catalogue number, then the whole CSV line (what `sort` ends with).
class PassOrder {
public:
    PassOrder(const OutputRanks& ranks, const std::vector<StationSpec>& stations,
              const std::vector<const ElementSet*>& sats, const PassLists& passes)
        : ranks_(ranks), stations_(stations), sats_(sats), passes_(passes) {}
    bool operator()(const PassRecord& a, const PassRecord& b) const {
        if (a.aos_second != b.aos_second) return a.aos_second < b.aos_second;
        const int sa = ranks_.station[size_t(pass(a).station)], sb = ranks_.station[size_t(pass(b).station)];
        if (sa != sb) return sa < sb;
        const int ta = ranks_.sat[a.sat], tb = ranks_.sat[b.sat];
        if (ta != tb) return ta < tb;
        return line(a) < line(b);
    }

private:
    const Pass& pass(const PassRecord& r) const { return passes_[r.sat][r.index]; }
    std::string line(const PassRecord& r) const {
        return csv_line(pass_row(stations_[size_t(pass(r).station)], *sats_[r.sat], pass(r), false).text);
    }
    const OutputRanks& ranks_;
    const std::vector<StationSpec>& stations_;
    const std::vector<const ElementSet*>& sats_;
    const PassLists& passes_;
};

// Writes sorted records, formatted in parallel a batch at a time.
void write_passes(Table& table, const std::vector<PassRecord>& recs, const PassLists& passes,
                  const std::vector<StationSpec>& stations, const std::vector<const ElementSet*>& sats,
                  unsigned threads) {
    constexpr size_t kBatch = 1 << 16, kSlice = 1024;
    const bool json = table.format() == Format::Json;
    std::vector<std::string> lines;
    for (size_t b0 = 0; b0 < recs.size() || (b0 == 0 && recs.empty()); b0 += kBatch) {
        const size_t n = std::min(kBatch, recs.size() - b0);
        lines.assign(n, std::string());
        parallel_for((n + kSlice - 1) / kSlice, threads, [&](size_t slice) {
            for (size_t i = slice * kSlice; i < std::min(n, (slice + 1) * kSlice); ++i) {
                const PassRecord& r = recs[b0 + i];
                const Pass& p = passes[r.sat][r.index];
                lines[i] = table.format_row(pass_row(stations[size_t(p.station)], *sats[r.sat], p, json));
            }
        });
        table.write_formatted(lines);
        if (recs.empty()) break;
    }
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
    for (const StationSpec& s : stations) observers.push_back(s.site.modern);

    PassWindow w;
    w.from = from;
    w.to = to;
    w.min_elevation_deg = o.min_elevation;
    const unsigned threads = o.threads > 0 ? unsigned(o.threads) : std::max(1u, std::thread::hardware_concurrency());

    Table table(out, o.format, kPassColumns,
                {false, false, true, false, true, false, true, true, false, true, true, false});
    table.begin();
    std::vector<bool> stopped(mine.size(), false);
    PassLists never_rose(mine.size());  // rows without an AOS come last
    const OutputRanks ranks(stations, mine);
    // A day at a time: the rows of a day are sorted and written before the next is computed.
    for (UtcTime c0 = from; c0 < to;) {
        const UtcTime c1 = std::min(to, add_seconds(c0, 86400));
        std::vector<SatellitePasses> results(mine.size());
        parallel_for(mine.size(), threads, [&](size_t i) {
            if (!stopped[i]) results[i] = find_passes(*models[i], observers, w, c0, c1);
        });
        PassLists day(mine.size());
        size_t count = 0;
        for (size_t i = 0; i < mine.size(); ++i) {
            if (stopped[i]) continue;
            day[i] = std::move(results[i].passes);
            for (const Pass& p : day[i])
                if (!p.has_aos) never_rose[i].push_back(p);
            std::erase_if(day[i], [](const Pass& p) { return !p.has_aos; });
            count += day[i].size();
            if (results[i].failed != ModelStatus::Ok) {
                stopped[i] = true;
                std::fprintf(err, "zorp90: %s (%d) is left out from %s: %s\n", trim(mine[i]->name).c_str(),
                             mine[i]->catalog_number, format_iso8601(results[i].failed_at, 0).c_str(),
                             results[i].reason);
            }
        }
        std::vector<PassRecord> recs;
        recs.reserve(count);
        for (size_t i = 0; i < day.size(); ++i)
            for (size_t k = 0; k < day[i].size(); ++k)
                recs.push_back({shown_second(day[i][k].aos.time), uint32_t(i), uint32_t(k)});
        std::sort(recs.begin(), recs.end(), PassOrder(ranks, stations, mine, day));
        write_passes(table, recs, day, stations, mine, threads);
        c0 = c1;
    }
    std::vector<PassRecord> recs;
    for (size_t i = 0; i < never_rose.size(); ++i)
        for (size_t k = 0; k < never_rose[i].size(); ++k) recs.push_back({0, uint32_t(i), uint32_t(k)});
    std::sort(recs.begin(), recs.end(), PassOrder(ranks, stations, mine, never_rose));
    write_passes(table, recs, never_rose, stations, mine, threads);
    table.end();
    return 0;
}

// ---- look -------------------------------------------------------------------------

const std::vector<std::string> kLookColumns = {
    "station",      "satellite",    "norad_id",     "time_utc",     "azimuth",       "elevation",
    "range_km",     "range_rate_km_s", "doppler_hz", "sub_latitude", "sub_longitude", "height_km",
    "teme_x_km",    "teme_y_km",    "teme_z_km",    "teme_vx_km_s", "teme_vy_km_s",  "teme_vz_km_s",
    "status"};

Row look_row(const StationSpec& st, const ElementSet& sat, const Propagator& model, UtcTime t,
             const std::optional<double>& freq_mhz, bool json) {
    Row r;
    const double d = model.day_number_at(t);
    const SatState s = model.state(d);
    const SkyView v = model.view(d, st.site);
    const bool ok = s.status == ModelStatus::Ok && v.status == ModelStatus::Ok;
    const std::string name = trim(sat.name);
    nlohmann::ordered_json& j = r.json;
    std::string time = format_iso8601(t, 3);
    if (json) {
        j["station"] = st.name;
        j["satellite"] = name;
        j["norad_id"] = sat.catalog_number;
        j["time_utc"] = time;
    }
    r.text = {st.name, name, std::to_string(sat.catalog_number), std::move(time)};
    const auto put = [&](const char* key, bool has, double value, int decimals) {
        r.text.push_back(has ? fixed(value, decimals) : "");
        if (json) j[key] = has ? nlohmann::ordered_json(rounded(value, decimals)) : nullptr;
    };
    double range_rate = 0, lat = 0, east = 0;
    if (ok) {
        range_rate = model.range_rate(d, st.site);
        lat = v.ssp_lat_deg;
        east = 360 - v.ssp_west_lon_deg;  // the west longitude (0, 360] as east
        if (east > 180) east -= 360;
        if (east <= -180) east += 360;
    }
    put("azimuth", ok, v.azimuth_deg, 4);
    put("elevation", ok, v.elevation_deg, 4);
    put("range_km", ok, v.range_km, 6);
    put("range_rate_km_s", ok, range_rate, 9);
    put("doppler_hz", ok && freq_mhz.has_value(),
        freq_mhz ? doppler_shift_hz(*freq_mhz * 1e6, range_rate) : 0, 1);
    put("sub_latitude", ok, lat, 4);
    put("sub_longitude", ok, east, 4);
    put("height_km", ok, v.height_km, 6);
    put("teme_x_km", ok, s.inertial_km.x, 6);
    put("teme_y_km", ok, s.inertial_km.y, 6);
    put("teme_z_km", ok, s.inertial_km.z, 6);
    put("teme_vx_km_s", ok, s.velocity_km_s.x, 9);
    put("teme_vy_km_s", ok, s.velocity_km_s.y, 9);
    put("teme_vz_km_s", ok, s.velocity_km_s.z, 9);
    const std::string status = ok ? "" : (s.status != ModelStatus::Ok ? s.reason : v.reason);
    r.text.push_back(status);
    if (json) j["status"] = status;
    return r;
}

int run_look(const ModeOptions& o, const std::vector<ElementSet>& all, const std::vector<size_t>& chosen,
             const std::vector<StationSpec>& stations, UtcTime from, UtcTime to, bool series, std::FILE* out) {
    std::vector<std::unique_ptr<Propagator>> models;
    for (size_t i : chosen) models.push_back(make_propagator(o.model, all[i]));
    Table table(out, o.format, kLookColumns,
                {false, false, true, false, true, true, true, true, true, true, true, true, true, true, true,
                 true, true, true, false});
    table.begin();
    const double step = series ? *o.step : 0;
    const double span = seconds_between(from, to);
    for (long k = 0;; ++k) {
        const double at = double(k) * step;
        if (series && at > span + 1e-6) break;
        const UtcTime t = add_seconds(from, at);
        std::vector<Row> rows;
        for (const StationSpec& st : stations)
            for (size_t i = 0; i < chosen.size(); ++i)
                rows.push_back(look_row(st, all[chosen[i]], *models[i], t, o.freq_mhz, o.format == Format::Json));
        table.block(rows);
        if (!series) break;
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
        errno = 0;
        const int status = look ? run_look(o, sets, chosen, stations, from, to, series, out)
                                : run_passes(o, sets, chosen, stations, from, to, out, err);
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
        for (StationSpec& s : load_stations(o, data_dir)) out.push_back({std::move(s.name), s.site});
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

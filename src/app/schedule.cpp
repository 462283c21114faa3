/*
 * Decides which satellite pass each antenna follows and writes the result as a table, CSV, JSON,
 * calendar or plot. run_schedule reads the inputs, schedule_candidates computes the passes of the
 * wanted satellites over every antenna, plan_schedule has the solver choose among them, and
 * schedule_text formats the choice. The steps are tied by position: a pass holds the index of its
 * antenna, and the plan's taken list holds indexes into the candidate vector, so neither vector
 * may be reordered between the steps. Input faults travel as ModeInputError and end in a message
 * and exit code 1.
 */
#include "app/schedule.h"

#include "app/pass_pictures.h"
#include "formats/plots.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>

#include "link/pointing.h"
#include "app/selection.h"
#include "core/observe.h"
#include "core/passes.h"
#include "core/text.h"
#include "formats/csv.h"
#include "formats/data_files.h"
#include "formats/icalendar.h"
#include "formats/mask_file.h"

namespace zorp {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double clock_seconds(UtcTime t) { return double(micros_of(t)) / double(kMicrosPerSecond); }

// The whole trimmed text must be one finite number: "12x", "inf" and an empty cell are refused.
// from_chars takes no leading plus, so it is stepped over. For "12x" the 12 is already in out when
// false comes back, so callers must go by the result.
bool number_of(const std::string& text, double& out) {
    const std::string t = trim(text);
    const char* b = t.c_str();
    const char* e = b + t.size();
    if (b != e && *b == '+') ++b;
    const auto r = std::from_chars(b, e, out);
    return !t.empty() && r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

// to_chars ignores the locale, so the decimal sign stays a point. A value too long for the buffer
// gives an empty string.
std::string fixed(double v, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
    // A small negative value must not show as minus zero: -0.004 with two decimals comes out as
    // "-0.00" and is cut to "0.00".
    if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
    return s;
}

// For JSON, where the value has to stay a number. Ties go to the even digit in the default
// rounding mode: 2.125 to two decimals is 2.12.
double rounded(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::nearbyint(v * scale) / scale;
}

template <class F>
void parallel_for(size_t n, unsigned threads, F work) {
    // The shared counter hands each index to exactly one thread, so a slow item does not hold up
    // the others. work runs concurrently and must write only to what belongs to its index; an
    // exception leaving it in a pool thread would end the program.
    std::atomic<size_t> next{0};
    const auto run = [&] {
        for (size_t i; (i = next++) < n;) work(i);
    };
    std::vector<std::thread> pool;
    // Counting starts at 1 because the calling thread works too: 8 threads for 3 items start 2
    // more.
    for (unsigned t = 1; t < std::min<size_t>(threads, n); ++t) pool.emplace_back(run);
    run();
    for (std::thread& t : pool) t.join();
}

// The longest turn of an antenna: across its whole travel on the slower axis.
double longest_turn_s(const Antenna& a) {
    // Both axes turn at once, so the slower one decides: 360 degrees at 6 a second is 60 s, 90
    // degrees at 3 a second is 30 s, and the result is 60.
    return std::max((a.limits.az_max - a.limits.az_min) / a.slew_az_deg_s, a.limits.el_max / a.slew_el_deg_s);
}

// More than a full turn of travel lets some azimuths be reached at two rotator positions. The
// small margin keeps a travel of 360 that was rounded up from counting as more.
bool wide(const link::RotatorLimits& l) { return l.az_max - l.az_min > 360 + 1e-9; }

}  // namespace

// ---- Antennas ---------------------------------------------------------------------

std::vector<Antenna> antennas_from_csv(const std::string& text, const std::string& file_name) {
    std::string_view body = text;
    // A byte order mark would otherwise stick to the first header name, which would then not match
    // "name".
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    const std::vector<CsvRecord> recs = csv_records(body);
    // Only builds the error; the callers throw it.
    const auto bad = [&](int line, const std::string& why) {
        return ModeInputError{file_name + ":" + std::to_string(line) + ": " + why};
    };
    const std::vector<std::string> first = {"name", "latitude", "longitude", "altitude_m"};
    if (recs.empty()) throw bad(1, "no header name,latitude,longitude,altitude_m");
    std::vector<std::string> header = recs[0].fields;
    for (std::string& h : header) h = trim(h);
    if (header.size() < 4 || !std::equal(first.begin(), first.end(), header.begin()))
        throw bad(recs[0].line, "the header must begin name,latitude,longitude,altitude_m");
    // -1 marks an absent column. The optional columns start at index 4 and may come in any order.
    int az_rate = -1, el_rate = -1, limits = -1, mask = -1;
    for (size_t i = 4; i < header.size(); ++i) {
        // slot points at the index variable that belongs to this header name, so one test below
        // finds unknown names and another finds repeated ones.
        int* slot = header[i] == "slew_az_deg_s"    ? &az_rate
                    : header[i] == "slew_el_deg_s"  ? &el_rate
                    : header[i] == "rotator_limits" ? &limits
                    : header[i] == "mask"           ? &mask
                                                    : nullptr;
        if (!slot) throw bad(recs[0].line, "unknown column \"" + header[i] + "\"");
        if (*slot >= 0) throw bad(recs[0].line, "the column \"" + header[i] + "\" twice");
        *slot = int(i);
    }
    std::vector<Antenna> out;
    for (size_t i = 1; i < recs.size(); ++i) {
        const CsvRecord& r = recs[i];
        if (!r.fault.empty()) throw bad(r.line, r.fault);
        // A blank line arrives as one empty field and is passed over before the field count is
        // checked.
        if (r.fields.size() == 1 && trim(r.fields[0]).empty()) continue;
        if (r.fields.size() != header.size())
            throw bad(r.line, "a station takes " + std::to_string(header.size()) + " fields");
        double lat, lon, alt;
        if (!number_of(r.fields[1], lat) || !number_of(r.fields[2], lon) || !number_of(r.fields[3], alt) ||
            lat < -90 || lat > 90 || lon < -180 || lon > 360 || alt <= -12000 || alt >= 100000)
            throw bad(r.line, "latitude, longitude or altitude unreadable or out of range");
        // Longitudes may be given as -180 to 180 or 0 to 360; 190 becomes -170.
        if (lon > 180) lon -= 360;
        Antenna a;
        a.name = trim(r.fields[0]);
        if (a.name.empty()) throw bad(r.line, "a station needs a name");
        a.observer = make_observer(lat, lon, alt);
        // An absent column or empty cell leaves the antenna's default rate. A rate that is given
        // must be above 0, since slew_seconds and longest_turn_s divide by it.
        const auto rate = [&](int col, double& out_rate, const char* what) {
            if (col < 0 || trim(r.fields[size_t(col)]).empty()) return;
            if (!number_of(r.fields[size_t(col)], out_rate) || !(out_rate > 0) || out_rate > 360)
                throw bad(r.line, std::string(what) + " is degrees a second, above 0 and at most 360");
        };
        rate(az_rate, a.slew_az_deg_s, "slew_az_deg_s");
        rate(el_rate, a.slew_el_deg_s, "slew_el_deg_s");
        if (limits >= 0 && !trim(r.fields[size_t(limits)]).empty()) {
            std::string why;
            if (!link::parse_rotator_limits(trim(r.fields[size_t(limits)]), a.limits, why))
                throw bad(r.line, "rotator_limits: " + why);
        }
        if (mask >= 0 && !trim(r.fields[size_t(mask)]).empty()) {
            // A mask's path is taken from the CSV's folder.
            const std::string m = trim(r.fields[size_t(mask)]);
            const size_t slash = file_name.rfind('/');
            // With the stations in data/st.csv, hill.txt is read from data/hill.txt. An absolute
            // path stays as it is, and so does any path when the CSV's own name has no folder.
            const std::string path = m[0] == '/' || slash == std::string::npos ? m : file_name.substr(0, slash + 1) + m;
            std::string mask_text, error;
            const FileReadError e = read_whole_file(path, mask_text);
            if (e.result != ReadResult::Ok) throw bad(r.line, "mask: " + read_error_text(e, path));
            a.mask = read_mask_text(mask_text, path, error);
            if (!error.empty()) throw bad(r.line, "mask: " + error);
        }
        // Passes carry the station's name into the output, where two equal names could not be told
        // apart.
        for (const Antenna& b : out)
            if (b.name == a.name) throw bad(r.line, "a second station named \"" + a.name + "\"");
        out.push_back(std::move(a));
    }
    if (out.empty()) throw bad(1, "no stations");
    return out;
}

std::vector<Antenna> read_antennas(const ModeInputs& in, const std::string& data_dir) {
    // The stations file is read with its antenna columns only when no single station or position
    // is given beside it. Otherwise the sites come from mode_stations, and the rates and rotator
    // limits keep the defaults of Antenna.
    if (!in.stations_file.empty() && in.station_file.empty() && in.at.empty()) {
        std::string text;
        const FileReadError e = read_whole_file(in.stations_file, text);
        if (e.result != ReadResult::Ok) throw ModeInputError{read_error_text(e, in.stations_file)};
        return antennas_from_csv(text, in.stations_file);
    }
    std::vector<Antenna> out;
    for (NamedSite& s : mode_stations(in, data_dir)) {
        Antenna a;
        a.name = std::move(s.name);
        a.observer = s.observer;
        a.mask = s.mask;
        out.push_back(std::move(a));
    }
    return out;
}

// ---- Candidates -------------------------------------------------------------------

std::vector<ScheduleCandidate> schedule_candidates(const std::vector<ElementSet>& sets,
                                                   const std::vector<PriorityEntry>& priorities,
                                                   const std::vector<Antenna>& antennas, UtcTime from, UtcTime to,
                                                   const ScheduleSettings& s, ModelKind model_kind, std::FILE* err) {
    // The sets each entry names; a set named twice keeps its first entry.
    std::vector<size_t> chosen;
    // Runs parallel to chosen: entry_of[k] is the entry that brought in set chosen[k]. The
    // pointers reach into priorities, which must stay unchanged while they are used.
    std::vector<const PriorityEntry*> entry_of;
    std::vector<bool> taken(sets.size(), false);
    for (const PriorityEntry& e : priorities) {
        std::vector<size_t> found;
        std::string error;
        // An entry that selects nothing usable costs a message, not the whole plan.
        if (!select_satellites(sets, {e.sat}, found, error)) {
            std::fprintf(err, "zorp90: %s:%d: %s; left out\n", s.priorities_file.c_str(), e.line, error.c_str());
            continue;
        }
        for (size_t i : found) {
            if (taken[i]) continue;
            taken[i] = true;
            chosen.push_back(i);
            entry_of.push_back(&e);
        }
    }
    // Observers and masks are in the order of the antennas, which is why a pass's station number
    // serves as an index into antennas below.
    std::vector<Observer> observers;
    std::vector<HorizonMask> masks;
    for (const Antenna& a : antennas) {
        observers.push_back(a.observer);
        masks.push_back(a.mask);
    }
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
    const unsigned threads = s.threads > 0 ? unsigned(s.threads) : std::max(1u, std::thread::hardware_concurrency());

    // One slot for each satellite: a worker writes only to slot k, so no lock is needed, and the
    // order of the candidates does not depend on which thread finishes first.
    std::vector<std::vector<ScheduleCandidate>> per_sat(chosen.size());
    std::vector<std::string> left_out(chosen.size());
    parallel_for(chosen.size(), threads, [&](size_t k) {
        const ElementSet& set = sets[chosen[k]];
        const PriorityEntry& e = *entry_of[k];
        // Each work item makes its own propagator, so no model is shared between threads.
        const std::unique_ptr<Propagator> model = make_propagator(model_kind, set);
        PassWindow w;
        w.from = from;
        w.to = to;
        // The stricter limit wins: 10 degrees in the settings and 5 in the entry give 10. An entry
        // without a limit counts as -90 and changes nothing.
        w.min_elevation_deg = std::max(s.min_elevation, e.min_elevation.value_or(-90.0));
        w.masks = masks;
        const SatellitePasses found = find_passes(*model, observers, w, from, to);
        // A model that fails partway still yields the passes found before; the message waits in
        // its slot until the threads have joined.
        if (found.failed != ModelStatus::Ok)
            left_out[k] = "zorp90: " + trim(set.name) + " (" + std::to_string(set.catalog_number) +
                          ") is left out from " + format_iso8601(found.failed_at, 0) + ": " + found.reason;
        for (const Pass& p : found.passes) {
            // Only passes with both rise and set inside the window are kept. One cut off by either
            // end is dropped, as is one that does not last.
            if (!p.has_aos || !p.has_los || p.aos.time < from || to < p.los.time || !(p.aos.time < p.los.time))
                continue;
            const Antenna& ant = antennas[size_t(p.station)];
            ScheduleCandidate c;
            PlannedPass& pp = c.pass;
            pp.antenna = p.station;
            pp.station = ant.name;
            pp.satellite = trim(set.name);
            pp.norad_id = set.catalog_number;
            pp.aos = p.aos.time;
            pp.los = p.los.time;
            pp.max_elevation = p.max.elevation_deg;
            pp.aos_azimuth = p.aos.azimuth_deg;
            pp.los_azimuth = p.los.azimuth_deg;
            pp.transmitter = e.transmitter;
            pp.priority = e.priority;
            const double minutes = seconds_between(p.aos.time, p.los.time) / 60;
            // Priority times degrees or minutes: a pass of 12 minutes reaching 45 degrees at
            // priority 2 is worth 24 by length and 90 by elevation.
            pp.value = e.priority * (s.value == PlanValue::Elevation ? std::max(0.0, p.max.elevation_deg) : minutes);
            // Written as a negation so that NaN is dropped along with zero and negative values.
            if (!(pp.value > 0)) continue;
            // The track, coarse: enough for the way the rotator follows it.
            const double duration = seconds_between(p.aos.time, p.los.time);
            // About 30 steps a pass, held between 2 and 60 s: 600 s gives 20 s, 30 s gives 2
            // instead of 1, and 3600 s gives 60 instead of 120.
            const double step = std::clamp(duration / 30.0, 2.0, 60.0);
            for (double t = 0;; t += step) {
                // The step seldom divides the duration evenly, so the final sample is set on the
                // LOS time itself. With 45 s and a step of 2 the samples run to 44, then 45.
                const bool last = t >= duration;
                const UtcTime at = last ? p.los.time : add_seconds(p.aos.time, t);
                const FixedState st = model->fixed_at(at);
                if (st.status == ModelStatus::Ok) {
                    const Topocentric look = look_angles(ant.observer, st.earth_fixed);
                    c.track.push_back({clock_seconds(at), look.azimuth_deg, look.elevation_deg});
                }
                if (last) break;
            }
            if (c.track.empty()) continue;
            // NaN stands where slew_seconds passes the rotator's azimuth: which pass comes before
            // this one is not known yet.
            const link::PassPlan plan = link::plan_pass(c.track, ant.limits, kNaN);
            c.start = link::point_at_rise(plan, p.aos.azimuth_deg, ant.limits, kNaN);
            // A reference into the track, so c.end has to be worked out before the track is
            // cleared.
            const link::PassSample& end = c.track.back();
            c.end = link::point_in_pass(plan, end.t, end.az, end.el, ant.limits, kNaN);
            if (!wide(ant.limits)) c.track.clear();  // the turns need no more of it
            per_sat[k].push_back(std::move(c));
        }
    });
    // Back on one thread: messages and candidates are gathered in the order in which the
    // priorities chose the satellites.
    std::vector<ScheduleCandidate> out;
    for (size_t k = 0; k < per_sat.size(); ++k) {
        if (!left_out[k].empty()) std::fprintf(err, "%s\n", left_out[k].c_str());
        for (ScheduleCandidate& c : per_sat[k]) out.push_back(std::move(c));
    }
    return out;
}

// The time to turn from the end of pass a to the start of pass b on the same antenna. The way is
// measured along the rotator's travel, not the short way round: from 350 to 10 degrees on a 0 to
// 360 travel is 340 degrees, or 68 s at 5 degrees a second. Both axes move together, so the longer
// time counts.
double slew_seconds(const Antenna& antenna, const ScheduleCandidate& a, const ScheduleCandidate& b) {
    link::AzEl to = b.start;
    if (wide(antenna.limits) && !b.track.empty()) {
        // On a travel of more than a turn the link starts the pass on the
        // side nearest where the rotator is.
        const link::PassPlan plan = link::plan_pass(b.track, antenna.limits, a.end.az);
        to = link::point_at_rise(plan, b.pass.aos_azimuth, antenna.limits, a.end.az);
    }
    return std::max(std::fabs(to.az - a.end.az) / antenna.slew_az_deg_s,
                    std::fabs(to.el - a.end.el) / antenna.slew_el_deg_s);
}

// ---- The plan ---------------------------------------------------------------------

Schedule plan_schedule(const std::vector<ScheduleCandidate>& cands, const std::vector<Antenna>& antennas,
                       const ScheduleSettings& s, std::FILE* err) {
    PlanProblem problem;
    problem.once = s.once;
    // Ids run from 0 in order of first appearance. The size is taken before the insertion, so a
    // new satellite gets the next free number and a known one keeps its own.
    std::map<int, int> sat_ids;  // catalogue number -> satellite id
    struct Key {
        int antenna, satellite;
        int64_t aos;
        bool operator==(const Key&) const = default;
    };
    // The shift binds tighter than the xor, so only the satellite id is moved up by 20 bits.
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<int64_t>()(k.aos) ^ (size_t(k.antenna) * 0x9e3779b97f4a7c15ULL) ^ size_t(k.satellite) << 20;
        }
    };
    std::unordered_map<Key, size_t, KeyHash> index;
    for (size_t i = 0; i < cands.size(); ++i) {
        const PlannedPass& pp = cands[i].pass;
        const auto [it, fresh] = sat_ids.emplace(pp.norad_id, int(sat_ids.size()));
        PlanCandidate c;
        c.antenna = pp.antenna;
        c.satellite = it->second;
        c.aos = pp.aos;
        c.los = pp.los;
        c.value = pp.value;
        problem.candidates.push_back(c);
        // A second candidate with the same antenna, satellite and rise time does not replace the
        // first in the index.
        index.emplace(Key{c.antenna, c.satellite, micros_of(c.aos)}, i);
    }
    // A single figure for all antennas, so the slowest sets it.
    for (const Antenna& a : antennas) problem.max_slew_s = std::max(problem.max_slew_s, longest_turn_s(a));
    // The solvers hand over the problem's own candidates (their place is the
    // index); any other copy is looked up.
    const PlanCandidate* first = problem.candidates.data();
    const size_t n = problem.candidates.size();
    // Returns n when the candidate is not found; the slew function tests for that before it
    // indexes cands.
    const auto place = [&](const PlanCandidate& x) -> size_t {
        if (&x >= first && &x < first + n) return size_t(&x - first);
        const auto it = index.find(Key{x.antenna, x.satellite, micros_of(x.aos)});
        return it == index.end() ? n : it->second;
    };
    // Captures locals by reference, so the function must not be called after plan_schedule
    // returns.
    problem.slew = [&](const PlanCandidate& x, const PlanCandidate& y) {
        const size_t ix = place(x), iy = place(y);
        if (ix >= n || iy >= n) return 0.0;
        return slew_seconds(antennas[size_t(x.antenna)], cands[ix], cands[iy]);
    };
    Schedule out;
    out.candidates = cands.size();
    out.outcome = make_plan(problem, s.exact_limit);
    if (!out.outcome.exact)
        std::fprintf(err, "zorp90: %zu candidate passes: a greedy plan worth %.1f, within %.2f %% of the best (%.1f)\n",
                     cands.size(), out.outcome.plan.value, 100 * plan_gap(out.outcome.plan.value, out.outcome.bound),
                     out.outcome.bound);
    // The problem's candidates were added in the order of cands, so the solver's indexes fit both
    // vectors.
    for (int i : out.outcome.plan.taken) out.passes.push_back(cands[size_t(i)].pass);
    // Station and catalogue number break ties between equal rise times, which keeps the listing in
    // a fixed order. The taken list is not touched and still refers to cands.
    std::sort(out.passes.begin(), out.passes.end(), [](const PlannedPass& a, const PlannedPass& b) {
        if (a.aos != b.aos) return a.aos < b.aos;
        if (a.station != b.station) return a.station < b.station;
        return a.norad_id < b.norad_id;
    });
    return out;
}

// ---- Output -----------------------------------------------------------------------

namespace {

// The order must match that of fields() and of the numeric flags in schedule_text, which are
// paired with it by position.
const std::vector<std::string> kColumns = {"station", "satellite", "norad_id", "aos_utc", "los_utc",
                                           "max_elevation", "transmitter", "priority", "value"};

std::string number_text(double v) {
    // Priorities as given (1, 2.5), without trailing zeros.
    std::string s = fixed(v, 6);
    // The zeros are cut only behind a decimal point: "2.500000" becomes "2.5" and "100.000000"
    // becomes "100", its own zeros kept.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

std::vector<std::string> fields(const PlannedPass& p) {
    return {p.station,
            p.satellite,
            std::to_string(p.norad_id),
            format_iso8601(p.aos, 0),
            format_iso8601(p.los, 0),
            fixed(p.max_elevation, 2),
            p.transmitter,
            number_text(p.priority),
            fixed(p.value, 2)};
}

// Control characters become question marks, so a line break in a name cannot split a table row.
// The unsigned cast lets UTF-8 bytes from 0x80 up pass, which a signed char would put below 0x20.
std::string printable(const std::string& s) {
    std::string out;
    for (char ch : s) out += (unsigned char)ch < 0x20 || ch == 0x7f ? '?' : ch;
    return out;
}

}  // namespace

std::string schedule_text(const Schedule& plan, ScheduleFormat format, UtcTime stamp) {
    // CSV, JSON and calendar return from inside the switch; the text table is built after it. The
    // stamp is used by the calendar alone.
    std::string out;
    switch (format) {
    case ScheduleFormat::Csv: {
        const auto line = [&](const std::vector<std::string>& f) {
            for (size_t i = 0; i < f.size(); ++i) {
                if (i) out += ',';
                append_csv_field(out, f[i]);
            }
            out += '\n';
        };
        line(kColumns);
        for (const PlannedPass& p : plan.passes) line(fields(p));
        return out;
    }
    case ScheduleFormat::Json: {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const PlannedPass& p : plan.passes) {
            nlohmann::ordered_json j;
            j["station"] = p.station;
            j["satellite"] = p.satellite;
            j["norad_id"] = p.norad_id;
            j["aos_utc"] = format_iso8601(p.aos, 0);
            j["los_utc"] = format_iso8601(p.los, 0);
            j["max_elevation"] = rounded(p.max_elevation, 2);
            j["transmitter"] = p.transmitter;
            j["priority"] = p.priority;
            j["value"] = rounded(p.value, 2);
            rows.push_back(std::move(j));
        }
        // Names with invalid UTF-8 would make dump throw; the replace handler puts the replacement
        // character in their place.
        return rows.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    }
    case ScheduleFormat::Ics: {
        std::vector<CalendarEvent> events;
        for (const PlannedPass& p : plan.passes) {
            CalendarEvent e;
            // Built from the satellite, the rise second and the antenna's index, so two antennas
            // on one satellite get different events. Changing the order of the stations changes
            // the uid.
            e.uid = std::to_string(p.norad_id) + "-" + std::to_string(shown_second(p.aos)) + "-" +
                    std::to_string(p.antenna) + "@zorp90";
            e.start = p.aos;
            e.end = p.los;
            e.summary = p.satellite + " over " + p.station;
            e.description = "NORAD " + std::to_string(p.norad_id) + ", highest elevation " +
                            fixed(p.max_elevation, 1) + " degrees\nrises at azimuth " + fixed(p.aos_azimuth, 1) +
                            ", sets at " + fixed(p.los_azimuth, 1) +
                            (p.transmitter.empty() ? "" : "\ntransmitter " + p.transmitter) + "\npriority " +
                            number_text(p.priority) + ", value " + fixed(p.value, 2);
            e.location = p.station;
            events.push_back(std::move(e));
        }
        return icalendar_text(events, stamp);
    }
    case ScheduleFormat::Text: break;
    }
    std::vector<std::vector<std::string>> rows;
    rows.push_back(kColumns);
    for (const PlannedPass& p : plan.passes) {
        std::vector<std::string> f = fields(p);
        // An empty cell is shown as a dash, so that each row visibly has a value in every column.
        for (std::string& x : f) x = printable(x.empty() ? "-" : x);
        rows.push_back(std::move(f));
    }
    const std::vector<bool> numeric = {false, false, true, false, false, true, false, true, true};
    std::vector<size_t> width(kColumns.size());
    for (const auto& r : rows)
        for (size_t i = 0; i < r.size(); ++i) width[i] = std::max(width[i], r[i].size());
    // Numbers are padded on the left and text on the right, except in the last column, where
    // padding would only leave trailing blanks.
    const auto put = [&](const std::vector<std::string>& r) {
        std::string line;
        for (size_t i = 0; i < r.size(); ++i) {
            const size_t pad = width[i] - r[i].size();
            if (i) line += "  ";
            if (numeric[i]) line.append(pad, ' ');
            line += r[i];
            if (!numeric[i] && i + 1 < r.size()) line.append(pad, ' ');
        }
        out += line + "\n";
    };
    // The header is a row like the others, so it counts toward the widths; the rule of dashes is
    // as wide as each column.
    put(rows[0]);
    std::vector<std::string> rule;
    for (size_t w : width) rule.push_back(std::string(w, '-'));
    put(rule);
    for (size_t i = 1; i < rows.size(); ++i) put(rows[i]);
    return out;
}

// ---- The command ------------------------------------------------------------------

namespace {

// The plan's timeline: a row for each antenna, every candidate a bar, the
// taken ones solid.
bool write_plan_plot(const ScheduleSettings& s, const std::vector<ScheduleCandidate>& cands,
                     const std::vector<Antenna>& antennas, const Schedule& plan, UtcTime from, UtcTime to,
                     std::FILE* err) {
    // The indexes in the plan mean something only against the candidate vector it was made from,
    // so cands must be that same vector.
    std::vector<bool> taken(cands.size(), false);
    for (int i : plan.outcome.plan.taken)
        if (i >= 0 && size_t(i) < cands.size()) taken[size_t(i)] = true;
    std::vector<std::string> names;
    for (const Antenna& a : antennas) names.push_back(a.name);
    std::vector<PlanBar> bars;
    for (size_t i = 0; i < cands.size(); ++i) {
        const PlannedPass& p = cands[i].pass;
        bars.push_back({p.antenna, p.satellite, p.aos, p.los, p.max_elevation, taken[i]});
    }
    // The timeline is given the first antenna's observer, or null when there is none.
    TimelineInput t = plan_timeline(names, bars, from, to, antennas.empty() ? nullptr : &antennas.front().observer);
    if (t.rows.empty()) t.rows.push_back("(no antennas)");
    // A plot that cannot be written gives a message and false, on which run_schedule stops with 1
    // before it prints the plan.
    try {
        write_plot_file(s.plot, {}, t, s.local_time ? local_time_label : utc_time_label);
    } catch (const std::exception& e) {
        std::fprintf(err, "zorp90: %s\n", e.what());
        return false;
    }
    return true;
}

}  // namespace

int run_schedule(const ModeInputs& in, const ScheduleSettings& s, std::FILE* out, std::FILE* err) {
    // These checks and mode_window stand outside the try block, so a UsageError reaches the caller
    // instead of becoming exit code 1 here.
    if (!in.sats.empty()) throw UsageError{"the satellites of a plan are those of --priorities, not --sat"};
    if (s.priorities_file.empty()) throw UsageError{"a plan needs --priorities FILE"};
    UtcTime from, to;
    mode_window(in, from, to);
    try {
        const std::string data_dir = mode_data_folder(in, err);
        std::string text;
        const FileReadError e = read_whole_file(s.priorities_file, text);
        if (e.result != ReadResult::Ok) throw ModeInputError{read_error_text(e, s.priorities_file)};
        std::vector<PriorityEntry> priorities;
        // The handler at the end catches ModeInputError only, so the reader's runtime_error is
        // turned into one.
        try {
            priorities = read_priorities(text, s.priorities_file);
        } catch (const std::runtime_error& x) {
            throw ModeInputError{x.what()};
        }
        const std::vector<ElementSet> sets = mode_elements(in, data_dir, err);
        const std::vector<Antenna> antennas = read_antennas(in, data_dir);
        const std::vector<ScheduleCandidate> cands =
            schedule_candidates(sets, priorities, antennas, from, to, s, in.model, err);
        const Schedule plan = plan_schedule(cands, antennas, s, err);
        if (!s.plot.empty() && !write_plan_plot(s, cands, antennas, plan, from, to, err)) return 1;
        const std::string body = schedule_text(plan, s.format, system_utc());
        // errno is cleared so that an old value is not reported as the cause. The flush brings out
        // errors of buffered writes, such as a full disk, while they can still change the exit
        // code.
        errno = 0;
        std::fwrite(body.data(), 1, body.size(), out);
        if (std::fflush(out) != 0 || std::ferror(out)) {
            const int en = errno;
            throw ModeInputError{std::string("the output cannot be written") +
                                 (en ? ": " + std::string(std::strerror(en)) : "")};
        }
        return 0;
    } catch (const ModeInputError& e) {
        std::fprintf(err, "zorp90: %s\n", e.message.c_str());
        return 1;
    }
}

}  // namespace zorp

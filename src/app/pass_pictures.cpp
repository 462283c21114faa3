/*
 * Turns passes into pictures: sky plots sampled from the orbit model, and timelines with the dark
 * hours marked. PlotCollector gathers plots and bars as passes arrive and draws them when write is
 * called, while SkyPrinter draws each pass at once. Both copy the stations and masks in begin and
 * look them up by the pass's station index, so begin has to come before the first pass. A track is
 * computed inside the pass call, because the model is valid only that long.
 */
#include "app/pass_pictures.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <stdexcept>

#include "core/sgp4.h"
#include "core/sun.h"
#include "core/text.h"

namespace zorp {

namespace {

// The timeline shows at most this many rows; the picture says how many more.
constexpr size_t kTimelineRows = 80;

// The Sun's position is turned by the sidereal time into the Earth-fixed frame, the same one the
// satellite's look angles are computed in.
double sun_elevation_deg(const Observer& station, UtcTime t) {
    const JulianDate jd = julian_date(t);
    const SunPosition sun = sun_position(jd);
    return elevation_deg(station, teme_to_earth_fixed(sun.position_km, gmst_iau82(jd.whole, jd.fraction)));
}

// A station's mask; none when the stations have none.
const HorizonMask& mask_in(const std::vector<HorizonMask>& masks, int station) {
    // Static, because a reference to it is returned and has to outlive the call. An index outside
    // `masks` gets this empty mask as well.
    static const HorizonMask none;
    return station >= 0 && size_t(station) < masks.size() ? masks[size_t(station)] : none;
}

TimeLabel label_for(bool local_time) { return local_time ? TimeLabel(local_time_label) : TimeLabel(utc_time_label); }

}  // namespace

SkyPlotPass sky_plot_pass(const Propagator& model, const Observer& station, const std::string& satellite,
                          const std::string& station_name, const Pass& p, double min_elevation_deg,
                          const HorizonMask& mask, double step_s) {
    SkyPlotPass out;
    out.satellite = satellite;
    out.station = station_name;
    out.aos = p.aos;
    out.max = p.max;
    out.los = p.los;
    out.min_elevation_deg = min_elevation_deg;
    out.mask = mask;
    // A pass whose set lies beyond the searched span ends at its culmination.
    const UtcTime end = p.has_los ? p.los.time : p.max.time;
    // An end before the AOS counts as a span of 0; `steps` is then 0 and the track has the end as
    // its only moment. step_s must be above 0, as the span is divided by it.
    const double span = std::max(0.0, seconds_between(p.aos.time, end));
    const int steps = int(std::ceil(span / step_s));
    std::vector<UtcTime> times;
    for (int i = 0; i <= steps; ++i) {
        // The last sample is the end itself, not a multiple of the step: 605 s at 10 s gives 61
        // steps, with samples at 0, 10, up to 600 and then 605. The culmination is added only
        // strictly between two samples, so it never appears twice.
        const UtcTime t = i == steps ? end : add_seconds(p.aos.time, double(i) * step_s);
        // The culmination itself, so that the track reaches its highest point.
        if (!times.empty() && times.back() < p.max.time && p.max.time < t) times.push_back(p.max.time);
        times.push_back(t);
    }
    for (const UtcTime t : times) {
        const FixedState f = model.fixed_at(t);
        // The track stops at the first moment the model cannot compute, and the points before it
        // are kept.
        if (f.status != ModelStatus::Ok) break;
        const Topocentric look = look_angles(station, f.earth_fixed);
        out.track.push_back({t, look.azimuth_deg, look.elevation_deg,
                             visibility_at(station, f.earth_fixed.position_km, t)});
    }
    return out;
}

std::vector<std::pair<UtcTime, UtcTime>> night_spans(const Observer& station, UtcTime from, UtcTime to) {
    std::vector<std::pair<UtcTime, UtcTime>> out;
    const double span = seconds_between(from, to);
    bool dark = false;
    UtcTime start = from;
    // Samples each minute, with the last step cut to land on the window's end. Darkness or light
    // that falls wholly between two samples is not seen.
    for (double s = 0;; s = std::min(span, s + 60)) {
        const UtcTime t = add_seconds(from, s);
        const bool now_dark = sun_elevation_deg(station, t) < -6.0;
        // A span starts at the first dark sample and ends at the first light one. If it is dark at
        // the window's start, the span begins at `from`.
        if (now_dark && !dark) start = t;
        if (!now_dark && dark) out.push_back({start, t});
        dark = now_dark;
        if (s >= span) break;
    }
    // Still dark at the last sample: the open span is closed at the window's end.
    if (dark) out.push_back({start, to});
    return out;
}

std::string local_time_label(UtcTime t, bool with_seconds) {
    // Rounds to the nearest second, and floor keeps that right for negative counts too.
    // localtime_r counts from 1970, so this relies on a default UtcTime being that moment. Without
    // seconds the minute is cut, not rounded: 12:34:40 shows 12:34, but 12:34:59.6 becomes 12:35.
    const std::time_t secs = std::time_t(std::floor(seconds_between(UtcTime{}, t) + 0.5));
    std::tm tm{};
    localtime_r(&secs, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, with_seconds ? "%H:%M:%S" : "%H:%M", &tm);
    return buf;
}

TimelineInput plan_timeline(const std::vector<std::string>& antennas, const std::vector<PlanBar>& bars, UtcTime from,
                            UtcTime to, const Observer* first_station) {
    TimelineInput t;
    t.title = "Plan " + format_iso8601(from, 0) + " to " + format_iso8601(to, 0);
    t.from = from;
    t.to = to;
    // Every antenna gets a row, even one without passes, so an antenna's index is also its row
    // number.
    t.rows = antennas;
    for (const PlanBar& b : bars) {
        // A bar whose antenna has no row is left out.
        if (b.antenna < 0 || size_t(b.antenna) >= antennas.size()) continue;
        TimelineBar bar;
        bar.row = b.antenna;
        bar.aos = b.aos;
        bar.los = b.los;
        bar.max_elevation_deg = b.max_elevation_deg;
        bar.hollow = !b.taken;
        bar.label = b.satellite;
        t.bars.push_back(bar);
    }
    // Without a station there is no horizon to judge darkness by, so a null pointer gives a
    // timeline without nights.
    if (first_station) t.nights = night_spans(*first_station, from, to);
    return t;
}

void PlotCollector::begin(UtcTime from, UtcTime to, const std::vector<std::string>& station_names,
                          const std::vector<Observer>& stations, const std::vector<HorizonMask>& masks,
                          double min_elevation_deg) {
    station_names_ = station_names;
    stations_ = stations;
    masks_ = masks;
    min_elevation_ = min_elevation_deg;
    timeline_ = {};
    timeline_.from = from;
    timeline_.to = to;
    // There is one set of nights for the whole timeline, taken from the first station even when
    // there are several.
    if (!stations.empty()) timeline_.nights = night_spans(stations.front(), from, to);
}

void PlotCollector::pass(const Propagator& model, const ElementSet& sat, const Pass& p,
                         const std::vector<std::string>&) {
    const std::string name = trim(sat.name);
    const std::string& station = station_names_[size_t(p.station)];
    // The limit holds for sky plots only; later passes still reach the timeline below. The
    // station's name is left empty when there is just one.
    if (int(plots_.size()) < limit_)
        plots_.push_back(sky_plot_pass(model, stations_[size_t(p.station)], name,
                                       station_names_.size() > 1 ? station : "", p, min_elevation_,
                                       mask_in(masks_, p.station)));
    // One row for each satellite (and station, when there are several), in
    // the order they first come.
    const std::string row = station_names_.size() > 1 ? name + " @ " + station : name;
    auto it = std::find(timeline_.rows.begin(), timeline_.rows.end(), row);
    if (it == timeline_.rows.end()) {
        // Once the rows are used up, passes that would need a new one are dropped, but those of a
        // known row still get their bars.
        if (timeline_.rows.size() >= kTimelineRows) return;
        timeline_.rows.push_back(row);
        it = timeline_.rows.end() - 1;
    }
    TimelineBar bar;
    bar.row = int(it - timeline_.rows.begin());
    bar.aos = p.aos.time;
    // A pass that has not set by the end of the search runs to the window's edge here, whereas its
    // sky plot stops at the culmination.
    bar.los = p.has_los ? p.los.time : timeline_.to;
    bar.max_elevation_deg = p.max.elevation_deg;
    timeline_.bars.push_back(bar);
}

bool PlotCollector::write(std::FILE* err) const {
    // Works on a copy, so the title and the placeholder row do not alter the collected timeline.
    TimelineInput t = timeline_;
    t.title = "Passes " + format_iso8601(t.from, 0) + " to " + format_iso8601(t.to, 0);
    if (!station_names_.empty()) t.title += " at " + station_names_.front();
    // A window without passes still shows its hours and nights.
    if (t.rows.empty()) t.rows.push_back("(no passes)");
    try {
        write_plot_file(path_, plots_, t, label_for(local_time_));
    } catch (const std::exception& e) {
        std::fprintf(err, "zorp90: %s\n", e.what());
        return false;
    }
    return true;
}

void SkyPrinter::begin(UtcTime, UtcTime, const std::vector<std::string>& station_names,
                       const std::vector<Observer>& stations, const std::vector<HorizonMask>& masks,
                       double min_elevation_deg) {
    station_names_ = station_names;
    stations_ = stations;
    masks_ = masks;
    min_elevation_ = min_elevation_deg;
}

void SkyPrinter::pass(const Propagator& model, const ElementSet& sat, const Pass& p,
                      const std::vector<std::string>& fields) {
    const SkyPlotPass plot = sky_plot_pass(model, stations_[size_t(p.station)], trim(sat.name),
                                           station_names_[size_t(p.station)], p, min_elevation_,
                                           mask_in(masks_, p.station));
    int w = 0, h = 0;
    inline_picture_size(terminal_, w, h);
    const std::vector<uint8_t> rgb = sky_plot_pixels(plot, w, h, label_for(local_time_));
    if (count_++ > 0) std::fputc('\n', out_);
    // The picture call is not handed out_, so text still in its buffer has to go out first or it
    // could appear after the picture.
    std::fflush(out_);
    print_inline_picture(terminal_, rgb.data(), w, h);
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += "  ";
        // A dash stands in for an empty field, so the columns after it keep their place in the
        // line.
        line += fields[i].empty() ? "-" : fields[i];
    }
    std::fprintf(out_, "%s\n", line.c_str());
    // Flushed so that the numbers show under their picture while the next pass is still being
    // computed.
    std::fflush(out_);
}

}  // namespace zorp

/*
 * Feeds the hamlib link what it needs to steer a rotator and tune a radio for one followed
 * satellite. Each update() propagates to the reading's moment, lets find_pass() renew the cached
 * pass in info_ if it is spent, and hands both to the link; without a usable position it sends
 * idle() instead. start() creates the link and must come first, since update() does nothing
 * without one. What the link has to say is drained after these calls, to the stream or into a
 * bounded list.
 */
#include "app/tracking_link.h"

#include <algorithm>
#include <cmath>

#include "core/observe.h"
#include "core/text.h"
#include "screens/program.h"

namespace zorp {

namespace {

// At this length pass_on() overwrites the last entry with a running count, so the list stops
// growing.
constexpr size_t kKeptMessages = 200;
constexpr size_t kStatusWidth = 76;  // from column 3 to column 78
constexpr double kSearchSpan = 86400;  // a pass is looked for this far ahead

double clock_seconds(UtcTime t) { return double(micros_of(t)) / double(kMicrosPerSecond); }

}  // namespace

HamlibTrackingLink::HamlibTrackingLink(link::LinkConfig config, std::FILE* messages, HorizonMask mask)
    : config_(std::move(config)), mask_(std::move(mask)), messages_(messages) {}

HamlibTrackingLink::~HamlibTrackingLink() { stop(); }

void HamlibTrackingLink::start() {
    stop();
    link_ = std::make_unique<link::HamlibLink>(config_);
    info_ = PassInfo{};
    idle_reason_.clear();
    pass_messages();
}

void HamlibTrackingLink::stop() noexcept {
    if (!link_) return;
    link_->close();
    // Messages queued up to and including close() can be taken only while the link object exists,
    // so this stands before reset().
    pass_messages();
    link_.reset();
}

void HamlibTrackingLink::note(const std::string& message) { pass_on(message); }

// The destructor gets here through stop(), so nothing may be thrown: a failed allocation costs
// messages, not the process.
void HamlibTrackingLink::pass_messages() noexcept {
    if (!link_) return;
    try {
        for (const std::string& m : link_->take_messages()) pass_on(m);
    } catch (...) {
    }
}

void HamlibTrackingLink::pass_on(const std::string& m) noexcept {
    try {
        if (messages_) {
            std::fprintf(messages_, "zorp90: %s\n", m.c_str());
            std::fflush(messages_);
        } else if (kept_.size() < kKeptMessages) {
            kept_.push_back(m);
        } else {
            ++dropped_;
            std::string note = "(";
            note += std::to_string(dropped_);
            note += " more messages left out)";
            kept_.back() = std::move(note);
        }
    } catch (...) {
    }
}

std::string HamlibTrackingLink::status_text() const {
    std::string rot, rig;
    if (link_) {
        rot = link_->rotator_status();
        rig = link_->radio_status();
    } else {
        if (config_.rotator) rot = "ROT --";
        if (config_.radio) rig = "RIG --";
    }
    std::string text = !rot.empty() && !rig.empty() ? rot + "  " + rig : rot + rig;
    if (!idle_reason_.empty()) {
        text += "  " + idle_reason_;
    } else if (!followed_name_.empty()) {
        text += "  " + followed_name_;  // the followed satellite (the radio's part names its transmitter)
    }
    // Always as wide, so that a shorter text covers a longer one before it.
    text.resize(kStatusWidth, ' ');
    return text;
}

// The pass in progress at `now`, or else the next one, with its track.
void HamlibTrackingLink::find_pass(const FollowedReading& r, UtcTime now) {
    PassInfo& in = info_;
    const bool same = in.sat == r.sat;
    // update() calls this every time, so a search is repeated only when its answer has run out: a
    // known pass holds until its set (one without a set, for as long as the satellite stays), and
    // an empty result holds to the end of the searched day. A clock set back before searched_from
    // forces a new search.
    if (same && now >= in.searched_from) {
        if (in.known && (!in.pass.has_los || now <= in.pass.los.time)) return;
        if (!in.known && now < in.searched_to) return;
    }
    in = PassInfo{};
    in.sat = r.sat;
    const Propagator& model = *r.sat->model;
    const Observer station[] = {r.station};
    PassWindow w;
    w.from = now;
    w.to = add_seconds(now, kSearchSpan);
    w.min_elevation_deg = 0;
    w.search_beyond_s = kSearchSpan;
    if (!mask_.empty()) w.masks = std::span<const HorizonMask>(&mask_, 1);
    const SatellitePasses found = find_passes(model, station, w, w.from, w.to);
    in.searched_from = now;
    in.searched_to = w.to;
    for (const Pass& p : found.passes) {
        if (p.has_los && p.los.time < now) continue;
        // Keeps the earliest rise among passes not yet over; of two equal rises the first found
        // stays.
        if (in.known && p.has_aos && in.pass.has_aos && !(p.aos.time < in.pass.aos.time)) continue;
        in.known = true;
        in.pass = p;
    }
    if (!in.known || !in.pass.has_aos || !in.pass.has_los) return;
    // The track, rise to set, at up to 300 points.
    const double duration = seconds_between(in.pass.aos.time, in.pass.los.time);
    // A 600 s pass is sampled every 2 s; a 120 s one would give 0.4 s and is held at 1 s.
    const double step = std::clamp(duration / 300.0, 1.0, 60.0);
    for (double s = 0;; s += step) {
        // The final sample is taken at the set itself, whatever the step: with 90.5 s and a 1 s
        // step, s = 91 ends the loop and stands for 90.5.
        const bool last = s >= duration;
        const UtcTime t = last ? in.pass.los.time : add_seconds(in.pass.aos.time, s);
        const Sighting seen = model.look(t, r.station);
        if (seen.status == ModelStatus::Ok)
            in.track.push_back({clock_seconds(t), seen.look.azimuth_deg, seen.look.elevation_deg});
        if (last) break;
    }
}

void HamlibTrackingLink::update(const FollowedReading& r) {
    if (!link_) return;
    followed_name_ = r.sat ? trim(r.sat->sat_name()).substr(0, 16) : std::string();
    const UtcTime now = r.now;
    // One propagation at the clock's moment: the angles and the range rate.
    Sighting s;
    if (r.sat) s = r.sat->model->look(now, r.station);
    if (!r.sat || s.status != ModelStatus::Ok) {
        // Nothing to point at: the link keeps its connections and parks.
        // The status row says it short; standard error once in full.
        std::string why = "NOTHING TO FOLLOW (--track, F10)";
        if (r.sat) why = trim(r.sat->sat_name()) + ": NO POSITION (" + printable(s.reason, 20) + ")";
        // Repeated updates with the same reason note it once. A good reading clears idle_reason_,
        // so a failure that returns later is noted again.
        if (why != idle_reason_) {
            idle_reason_ = why;
            if (r.sat)
                note(trim(r.sat->sat_name()) + " has no position (" + s.reason +
                     "); nothing is followed, and the rotator is parked if --park is given");
        }
        link_->idle(clock_seconds(now));
        pass_messages();
        return;
    }
    idle_reason_.clear();
    find_pass(r, now);
    const PassInfo& in = info_;

    link::LinkReading lr;
    lr.clock_s = clock_seconds(now);
    lr.az_deg = s.look.azimuth_deg;
    lr.el_deg = s.look.elevation_deg;
    lr.range_rate_km_s = s.look.range_rate_km_s;
    // Widened before multiplying: 2400 MHz is 2,400,000,000 Hz, more than a signed 32-bit integer
    // holds.
    lr.beacon_hz = int64_t(r.sat->beacon_mhz) * 1'000'000;
    if (in.known) {
        const bool risen = !in.pass.has_aos || !(now < in.pass.aos.time);
        const bool set = in.pass.has_los && in.pass.los.time < now;
        lr.up = risen && !set;
        // find_pass() has already replaced a pass whose set is behind, so not being up here means
        // waiting for the rise.
        if (!lr.up && in.pass.has_aos) {
            lr.rise_known = true;
            lr.rise_clock_s = clock_seconds(in.pass.aos.time);
            lr.rise_az_deg = in.pass.aos.azimuth_deg;
        }
        lr.pass = in.track;
    }
    // Behind the mask the radio waits as below the horizon.
    if (!mask_.empty() && !lr.up) lr.el_deg = std::min(lr.el_deg, -0.01);
    link_->update(lr);
    pass_messages();
}

}  // namespace zorp

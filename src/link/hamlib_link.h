// The antenna rotator and the radio of the ground station, driven through
// hamlib's daemons: rotctld (default port 4533) points the rotator at the
// tracked satellite, rigctld (default port 4532) keeps the radio on the
// Doppler-shifted frequency.
//
// Why plain TCP and not libhamlib: the daemons' text protocol is small and
// documented (rotctld(1), rigctld(1)), and speaking it ourselves over
// non-blocking sockets is what keeps the tracking loop from ever waiting on
// a device (libhamlib's network backends block in their own reads, with
// their own retries). It also needs no extra library to build and lets the
// tests put a small fake daemon on the other end.
//
// Use: build a HamlibLink from a LinkConfig, call update() at every
// tracking step of the tracked satellite, show rotator_status() and
// radio_status() on the tracking screens, write take_messages() to standard
// error in scripted mode, and call close() (or let the destructor do it) on
// every way out. No member throws.
//
// The rotator (commands "P az el", answered "RPRT n"):
//  * While the satellite is up it is pointed at the model's unrounded
//    azimuth and elevation, sent with two decimals, always inside the
//    limits. How a pass is followed (wrap over a range wider than 360, flip
//    for a rotator with ELMAX 180, the swing of a 0:360 rotator over north)
//    is chosen from the pass's whole track before the pass starts; see
//    link/pointing.h.
//  * A new position is sent when either axis would move by at least the
//    threshold since the last position sent (per axis, as the rotator's two
//    motors see it: near the zenith a small great-circle step can be a large
//    azimuth turn), at most once per second of the tracking clock, and always
//    first after each (re)connection.
//  * While the satellite is below the horizon it goes at once to the
//    azimuth of the next rise at elevation 0 (the start of that pass as
//    planned: flipped, at elevation 180, when the pass is to be followed
//    flipped). With a park position it is parked instead whenever the next
//    rise is more than 3 minutes away (after each set, and also before the
//    first rise), and goes to the rise position 3 minutes before the rise.
//    With no rise known it is parked (with a park position) or left where
//    it is.
//  * close() parks it (with a park position) and waits up to a second for
//    the daemon's answer.
//
// The radio (rigctld without --vfo, or with it: the connection starts with
// "\chk_vfo" and, when the daemon answers 1, commands carry "currVFO"):
//  * receive: "F hz" with f (1 - range_rate / c) in whole Hz, f the --downlink
//    frequency or else the satellite's beacon (none when both are 0);
//  * transmit, with --uplink: "S 1 VFOB" (split on, transmit on VFO B) once
//    per connection, then "I hz" with f (1 + range_rate / c);
//  * only while the elevation is at least 0, at most ten times per second
//    of the tracking clock, and only when the whole-Hz value changes.
//
// A refused command ("RPRT -n") gives one message per kind of command (P,
// F, S, I) for the whole run. Lost connections, failed attempts and their
// retry times give a message each; see link/daemon_connection.h for the
// timeouts and the backoff.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/daemon_connection.h"
#include "link/link_options.h"
#include "link/pointing.h"

namespace zorp::link {

struct LinkConfig {
    std::optional<Endpoint> rotator;  // rotctld; none: no rotator
    std::optional<Endpoint> radio;    // rigctld; none: no radio
    RotatorLimits limits;             // --rotator-limits, 0:360:90
    double threshold_deg = 2;         // --rotator-threshold
    std::optional<AzEl> park;         // --park
    int64_t downlink_hz = 0;          // --downlink; 0: the satellite's beacon
    int64_t uplink_hz = 0;            // --uplink; 0: no transmit frequency
    bool scripted = false;            // a scripted run: every step awaited
    ConnectionTimeouts timeouts;      // 2 s to connect, 2 s for a reply
    double park_lead_s = 180;         // leave the park position this long before a rise
};

// What the tracking loop knows of the tracked satellite at one step.
struct LinkReading {
    double clock_s = 0;          // the tracking clock at this reading, seconds
    double az_deg = 0;           // the model's azimuth, 0..360, unrounded
    double el_deg = 0;           // the model's elevation, unrounded
    double range_rate_km_s = 0;  // positive while the range grows
    int64_t beacon_hz = 0;       // the satellite's beacon; 0: none
    bool up = false;             // above the horizon (from the pass engine)
    // The next rise while the satellite is below the horizon.
    bool rise_known = false;
    double rise_clock_s = 0;
    double rise_az_deg = 0;  // azimuth at elevation 0
    // The track of the current pass (while up) or of the next pass (while
    // down), rise to set in time order; the same samples at every reading
    // of one pass. Only read during update(). May be empty.
    std::span<const PassSample> pass;
};

class HamlibLink {
public:
    explicit HamlibLink(LinkConfig config);
    ~HamlibLink();
    HamlibLink(const HamlibLink&) = delete;
    HamlibLink& operator=(const HamlibLink&) = delete;

    void update(const LinkReading& reading) noexcept;
    // Parks (with a park position), then closes both connections. Later
    // updates do nothing. Safe to call more than once.
    void close() noexcept;

    // "ROT ok" / "ROT --" (connected or not); "" without a rotator.
    std::string_view rotator_status() const noexcept;
    // "RIG ok" / "RIG --"; "" without a radio.
    std::string_view radio_status() const noexcept;
    // The messages since the last call, one line each, without newlines.
    std::vector<std::string> take_messages() noexcept;


private:
    void update_rotator(const LinkReading& r);
    void update_radio(const LinkReading& r);
    std::optional<AzEl> rotator_target(const LinkReading& r);
    void replan(const LinkReading& r);
    void send_position(AzEl p, double now);
    void handle_replies(DaemonConnection& c);
    std::string rig_command(char letter, std::string_view args) const;

    LinkConfig config_;
    std::vector<std::string> messages_;
    std::unique_ptr<DaemonConnection> rotator_;
    std::unique_ptr<DaemonConnection> radio_;
    bool closed_ = false;

    // Rotator.
    PassPlan plan_;
    bool have_plan_key_ = false;
    struct PlanKey {
        double t0, t1, az0, az1;
        size_t n;
        friend bool operator==(const PlanKey&, const PlanKey&) = default;
    } plan_key_{};
    bool sent_since_connect_ = false;
    bool sent_ever_ = false;  // last_sent_ holds where the rotator was last sent (any connection)
    AzEl last_sent_{};
    double last_sent_clock_ = 0;
    std::optional<AzEl> park_;  // the park position inside the limits

    // Radio.
    bool radio_ready_ = false;  // the \chk_vfo answer has come
    bool vfo_mode_ = false;
    bool split_sent_ = false;
    int64_t last_down_hz_ = 0;
    int64_t last_up_hz_ = 0;
    bool tuned_since_connect_ = false;
    double last_tune_clock_ = 0;

    std::set<int> refusals_reported_;
};

}  // namespace zorp::link

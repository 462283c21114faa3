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
// tracking step of the tracked satellite (idle() at steps without one),
// show rotator_status() and radio_status() on the tracking screens, write
// take_messages() to standard error in scripted mode, and call close() (or
// let the destructor do it) on every way out. No member throws.
//
// The rotator (commands "P az el", answered "RPRT n"):
//  * Each connection begins with "\dump_state": limits given that exceed
//    the rotator's own are reported once; without limits given the
//    rotator's own are used (0:360:90 when it gives none). Nothing is sent
//    before that answer.
//  * Its position is read back with "p" about once a second of the tracking
//    clock and shown beside the position sent ("ROT 123.4/45.6 TO
//    125.0/46.0"). A rotator that is not within the threshold of where it
//    was sent and has not moved by the threshold for 30 s (of real time: it
//    moves in real time; stuck, without power) is reported once, and shows
//    "STUCK" while it stays so. One still turning there is not stuck.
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
//  * Without a satellite to follow (idle()) it is parked, with a park
//    position, and otherwise left where it is.
//  * close() parks it (with a park position), waits up to a second for
//    the daemon's answer and says "q".
//
// The radio (rigctld without --vfo, or with it: the connection starts with
// "\chk_vfo" and, when the daemon answers 1, commands carry "currVFO"):
//  * receive: "F hz" with f (1 - range_rate / c) in whole Hz, f the --downlink
//    frequency, or else the transmitter's downlink, or else the satellite's
//    beacon (none when all are 0);
//  * transmit, with --uplink or a transmitter with an uplink: "S 1 VFOB"
//    (split on, transmit on VFO B) once per connection, then "I hz" with
//    f (1 + range_rate / c);
//  * a linear transponder: the downlink is --downlink when it lies in the
//    passband, else the passband's centre, and the uplink follows it
//    through the passband (upright: uplink_low + (down - downlink_low);
//    inverting: uplink_high - (down - downlink_low)), each then corrected
//    for its own Doppler shift, so the operator hears himself on one spot;
//  * never a frequency outside what --downlink accepts (more than 0, at
//    most 300,000 MHz): such a frequency is reported once and not sent;
//  * only while the elevation is at least 0, at most ten times per second
//    of the tracking clock, and only when the whole-Hz value changes.
//
// A refused command ("RPRT -n") gives one message per kind of command (P,
// p, F, S, I) for the whole run; a reply quoted in a message has its
// control characters shown as '?' and is cut to 80 characters. Lost connections, failed attempts and their
// retry times give a message each; see link/daemon_connection.h for the
// timeouts and the backoff.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/transmitter.h"
#include "link/daemon_connection.h"
#include "link/link_options.h"
#include "link/pointing.h"

namespace zorp::link {

struct LinkConfig {
    std::optional<Endpoint> rotator;  // rotctld; none: no rotator
    std::optional<Endpoint> radio;    // rigctld; none: no radio
    // --rotator-limits; none: the rotator's own, else 0:360:90.
    std::optional<RotatorLimits> limits;
    double threshold_deg = 2;         // --rotator-threshold
    std::optional<AzEl> park;         // --park
    int64_t downlink_hz = 0;          // --downlink; 0: the transmitter's, else the satellite's beacon
    int64_t uplink_hz = 0;            // --uplink; 0: the transmitter's, else no transmit frequency
    // The satellite's transmitter or transponder chosen from the transmitter
    // list; none: --downlink/--uplink or the beacon alone.
    std::optional<Transmitter> transmitter;
    bool scripted = false;            // a scripted run: every step awaited
    ConnectionTimeouts timeouts;      // 2 s to connect, 2 s for a reply
    double park_lead_s = 180;         // leave the park position this long before a rise
    int close_wait_ms = 1000;         // close() waits this long for the park's answer
    double stuck_after_s = 30;        // a rotator this long (real time) off where it was sent and not moving is reported
};

// The radio's nominal frequencies (before the Doppler shift), in Hz, as the
// configuration gives them; 0: none. For a linear transponder, `uplink_hz`
// is the passband spot that answers `downlink_hz`.
struct RadioPlan {
    int64_t downlink_hz = 0;
    int64_t uplink_hz = 0;
    bool linear = false;
    bool inverting = false;
    bool beacon = false;  // the downlink is the satellite's beacon (given at each reading)
    std::vector<std::string> notes;  // what was left out, and why
};
RadioPlan plan_radio(const LinkConfig& config);

// The uplink that answers the downlink `down_hz` of a linear transponder
// (both nominal, Hz): uplink_low + (down - downlink_low), or for an
// inverting one uplink_high - (down - downlink_low).
int64_t transponder_uplink_hz(const Transmitter& t, int64_t down_hz);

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
    // A step with no satellite to follow (none chosen, or its model fails):
    // the connections are kept, the rotator parked (with a park position),
    // the radio left alone.
    void idle(double clock_s) noexcept;
    // Parks (with a park position), then closes both connections. Later
    // updates do nothing. Safe to call more than once.
    void close() noexcept;

    // "ROT --" (not connected), "ROT ok" (connected, no position read back
    // yet), "ROT 123.4/45.6 TO 125.0/46.0" (read back, and sent), with
    // " STUCK" after it while it is reported stuck; "" without a rotator.
    std::string rotator_status() const;
    // "RIG ok" / "RIG --", with the transmitter's description when one was
    // given ("RIG ok Mode U/V linear"); "" without a radio.
    std::string radio_status() const;
    // The limits the rotator is driven within now.
    const RotatorLimits& limits() const noexcept { return limits_; }
    // The position last read back, when one has been.
    std::optional<AzEl> read_back() const noexcept { return read_back_; }
    // The messages since the last call, one line each, without newlines.
    std::vector<std::string> take_messages() noexcept;

private:
    void update_rotator(const LinkReading& r);
    void update_radio(const LinkReading& r);
    bool service_rotator(double now);
    bool service_radio(double now);
    void poll_position(double now);
    void check_stuck();
    std::optional<AzEl> rotator_target(const LinkReading& r);
    void replan(const LinkReading& r);
    void send_position(AzEl p, double now);
    void set_limits(const RotatorLimits& l);
    void handle_replies(DaemonConnection& c);
    void take_rotator_state(const Reply& rep, DaemonConnection& c);
    std::string rig_command(std::string_view args) const;
    bool tune(DaemonConnection& c, Command cmd, int64_t hz, int64_t& last, const char* what);

    LinkConfig config_;
    RadioPlan radio_plan_;
    RotatorLimits limits_;
    std::vector<std::string> messages_;
    std::unique_ptr<DaemonConnection> rotator_;
    std::unique_ptr<DaemonConnection> radio_;
    bool closed_ = false;

    // Rotator.
    bool rotator_ready_ = false;  // the \dump_state answer has come
    bool limits_checked_ = false;  // the rotator's own limits were looked at (once a run)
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
    std::optional<AzEl> read_back_;
    bool position_unsupported_ = false;
    double last_poll_clock_ = 0;
    bool polled_since_connect_ = false;
    bool chasing_ = false;  // sent somewhere it has not been seen to reach
    std::chrono::steady_clock::time_point chase_start_{};  // since then it has not moved by the threshold
    std::optional<AzEl> chase_mark_;  // where it was read back at chase_start_
    bool stuck_ = false;
    bool stuck_reported_ = false;

    // Radio.
    bool radio_ready_ = false;  // the \chk_vfo answer has come
    bool vfo_mode_ = false;
    bool split_sent_ = false;
    int64_t last_down_hz_ = 0;
    int64_t last_up_hz_ = 0;
    bool tuned_since_connect_ = false;
    double last_tune_clock_ = 0;

    std::set<Command> refusals_reported_;
    std::set<std::string> once_;  // messages given once a run
};

}  // namespace zorp::link

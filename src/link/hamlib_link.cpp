/*
 * Points a rotator and tunes a radio through two daemon connections, following the readings given
 * to update(). Each update services the connections, queues what has changed, flushes and handles
 * the replies; idle() keeps them going without a reading, and close() parks the rotator and hangs
 * up. After a new connection one query must be answered before other commands go out: the
 * rotator's state, or whether the radio's daemon runs in VFO mode. Command rates follow the
 * caller's clock, while the check for a stuck rotator uses the steady clock. Both connections
 * write to the shared messages_, collected with take_messages().
 */
#include "link/hamlib_link.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>

#include "core/text.h"

namespace zorp::link {

namespace {

// Rates on the tracking clock, with room for the rounding of a clock that
// counts in decimal steps (0.7 - 0.6 < 0.1 in binary).
constexpr double kRotatorPeriod = 1.0;
constexpr double kPositionPollPeriod = 1.0;
constexpr double kRadioPeriod = 0.1;
constexpr double kClockSlack = 1e-6;

constexpr size_t kQuotedReply = 80;  // characters of a reply quoted in a message

// In force when the options give no limits, until take_rotator_state() learns usable ones from the
// rotator.
const RotatorLimits kDefaultLimits{0, 360, 90};

std::string fixed(double v, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

// Two decimals, with '.' whatever the locale.
std::string fixed2(double v) { return fixed(v, 2); }

// The shortest text of a value ("-180", "450", "92.5").
std::string shortest(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string limits_text(const RotatorLimits& l) {
    return shortest(l.az_min) + ":" + shortest(l.az_max) + ":" + shortest(l.el_max);
}

std::string mhz_text(int64_t hz) {
    // Six decimals of MHz: exact for whole Hz.
    const bool neg = hz < 0;
    // Negated as unsigned, since the lowest int64_t has no positive counterpart. 145800000 splits
    // into 145 and 800000 and prints as "145.800000 MHz".
    const uint64_t u = neg ? uint64_t(0) - uint64_t(hz) : uint64_t(hz);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%llu.%06llu MHz", neg ? "-" : "", (unsigned long long)(u / 1'000'000),
                  (unsigned long long)(u % 1'000'000));
    return buf;
}

// A frequency in Hz from a transmitter list's value, 0 for none or nonsense.
int64_t whole_hz(double hz) {
    // The upper bound keeps llround() inside int64_t, which ends near 9.2e18.
    if (!std::isfinite(hz) || hz <= 0 || hz > 1e18) return 0;
    return std::llround(hz);
}

bool elapsed_at_least(double now, double since, double period) {
    const double dt = now - since;
    return dt < 0 || dt >= period - kClockSlack;  // a clock set back counts as elapsed
}

// The angle between two azimuths round the circle.
double az_apart(double a, double b) {
    // 350 and 10 differ by 340, which gives 20; 450 and 90 differ by a full turn, which gives 0.
    const double d = std::fabs(std::fmod(a - b, 360.0));
    return std::min(d, 360.0 - d);
}

// Limits the options would accept, from what a rotator says of itself.
std::optional<RotatorLimits> usable(RotatorLimits l) {
    l.az_min = std::max(l.az_min, -360.0);
    l.az_max = std::min(l.az_max, 720.0);
    // The clamps above still allow a span of 1080 degrees. -400 to 500 becomes -360 to 500, and
    // then -360 to 360.
    if (l.az_max - l.az_min > 720) l.az_max = l.az_min + 720;
    l.el_max = std::min(l.el_max, 180.0);
    // Written as negated comparisons so that NaN is refused too, like a range narrower than 1
    // degree.
    if (!(l.az_max - l.az_min >= 1) || !(l.el_max >= 0)) return std::nullopt;
    return l;
}

}  // namespace

int64_t transponder_uplink_hz(const Transmitter& t, int64_t down_hz) {
    // The distance from the lower downlink edge carries over to the uplink: 10 kHz above that edge
    // is 10 kHz above the lower uplink edge or, when inverted, 10 kHz below the upper one.
    const int64_t offset = down_hz - whole_hz(t.downlink_low_hz);
    return t.invert ? whole_hz(t.uplink_high_hz) - offset : whole_hz(t.uplink_low_hz) + offset;
}

RadioPlan plan_radio(const LinkConfig& c) {
    RadioPlan p;
    // In the plan 0 stands for a frequency not set. Values from the options come first and the
    // transmitter fills the gaps, except that a linear transmitter's uplink is computed from the
    // downlink whatever the options say.
    p.downlink_hz = c.downlink_hz;
    p.uplink_hz = c.uplink_hz;
    if (c.transmitter) {
        const Transmitter& t = *c.transmitter;
        const std::string name = "transmitter '" + printable(t.description, 40) + "'";
        if (t.is_linear()) {
            p.linear = true;
            p.inverting = t.invert;
            const int64_t low = whole_hz(t.downlink_low_hz), high = whole_hz(t.downlink_high_hz);
            if (c.downlink_hz != 0 && (c.downlink_hz < low || c.downlink_hz > high)) {
                p.notes.push_back("--downlink " + mhz_text(c.downlink_hz) + " lies outside the passband of " + name +
                                  " (" + mhz_text(low) + " to " + mhz_text(high) + "); tuning its centre");
                // Set to 0 so that the next test picks the centre: a band of 145900000 to
                // 146000000 Hz gives 145950000.
                p.downlink_hz = 0;
            }
            if (p.downlink_hz == 0) p.downlink_hz = low + (high - low) / 2;
            if (c.uplink_hz != 0)
                p.notes.push_back("--uplink left out: the uplink of " + name + " follows the downlink");
            // Comes after the downlink is settled, since it is worked out from it.
            p.uplink_hz = transponder_uplink_hz(t, p.downlink_hz);
        } else {
            if (p.downlink_hz == 0) p.downlink_hz = whole_hz(t.downlink_low_hz);
            if (p.uplink_hz == 0) p.uplink_hz = whole_hz(t.uplink_low_hz);
        }
    }
    // Goes through pointers so that a value out of range is cleared in the plan itself. tune()
    // tests again after the Doppler shift.
    for (int64_t* f : {&p.downlink_hz, &p.uplink_hz})
        if (*f != 0 && !frequency_in_range(*f)) {
            p.notes.push_back(std::string(f == &p.downlink_hz ? "downlink " : "uplink ") + mhz_text(*f) +
                              " is outside 0 to 300000 MHz; not tuned");
            *f = 0;
        }
    // update_radio() then takes the frequency from the beacon_hz of each reading instead of a
    // fixed downlink.
    if (p.downlink_hz == 0 && !c.transmitter) p.beacon = true;
    return p;
}

HamlibLink::HamlibLink(LinkConfig config) : config_(std::move(config)) {
    radio_plan_ = plan_radio(config_);
    // Limits and park position are settled before the connections exist. Nothing connects here;
    // that starts with the first update() or idle().
    set_limits(config_.limits.value_or(kDefaultLimits));
    if (config_.rotator)
        rotator_ = std::make_unique<DaemonConnection>("rotator", *config_.rotator, config_.timeouts,
                                                      config_.scripted, messages_);
    if (config_.radio) {
        radio_ = std::make_unique<DaemonConnection>("radio", *config_.radio, config_.timeouts, config_.scripted,
                                                    messages_);
        for (const std::string& n : radio_plan_.notes) messages_.push_back("radio " + config_.radio->text() + ": " + n);
    }
}

HamlibLink::~HamlibLink() {
    close();
}

void HamlibLink::set_limits(const RotatorLimits& l) {
    limits_ = l;
    park_.reset();
    // Derived anew from the configured park and not from park_, so that earlier limits leave no
    // trace in it.
    if (config_.park) park_ = AzEl{azimuth_in_limits(config_.park->az, limits_, config_.park->az), config_.park->el};
    // The plan was made for the old limits, so the next replan() must make a new one even for the
    // same pass.
    have_plan_key_ = false;
}

std::string HamlibLink::rotator_status() const {
    if (!rotator_) return "";
    if (!rotator_->connected()) return "ROT --";
    if (!read_back_) return "ROT ok";
    // A full text reads "ROT 120.0/45.0 TO 125.0/46.0 STUCK": the position read back, then the
    // last one sent, which is left out until one was sent on this connection.
    std::string s = "ROT " + fixed(read_back_->az, 1) + "/" + fixed(read_back_->el, 1);
    if (sent_since_connect_) s += " TO " + fixed(last_sent_.az, 1) + "/" + fixed(last_sent_.el, 1);
    if (stuck_) s += " STUCK";
    return s;
}

std::string HamlibLink::radio_status() const {
    if (!radio_) return "";
    std::string s = radio_->connected() ? "RIG ok" : "RIG --";
    if (config_.transmitter) {
        s += ' ';
        s += printable(trim(config_.transmitter->description), 24);
    }
    return s;
}

std::vector<std::string> HamlibLink::take_messages() noexcept {
    std::vector<std::string> out;
    out.swap(messages_);
    return out;
}

void HamlibLink::update(const LinkReading& r) noexcept {
    // A clock that is not finite would be stored as the time of the last send or poll and upset
    // later comparisons.
    if (closed_ || !std::isfinite(r.clock_s)) return;
    try {
        if (rotator_) update_rotator(r);
        if (radio_) update_radio(r);
    } catch (const std::exception& e) {
        // Building the message may itself throw, and an exception leaving a noexcept function ends
        // the program.
        try {
            messages_.push_back(std::string("link: ") + e.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

void HamlibLink::idle(double clock_s) noexcept {
    if (closed_ || !std::isfinite(clock_s)) return;
    try {
        if (rotator_ && service_rotator(clock_s)) {
            if (park_) {
                const AzEl p = round_to_command(*park_, limits_);
                // Sent once per connection, and again when the last position sent was another one.
                // Neither the rate limit nor the threshold of update_rotator() applies here.
                if (!sent_since_connect_ || !(p == last_sent_)) send_position(p, clock_s);
            }
            poll_position(clock_s);
            rotator_->flush();
            handle_replies(*rotator_);
            check_stuck();
        }
        if (radio_) {
            // Without a reading there is nothing to tune to, so the radio's connection is just
            // kept going.
            service_radio(clock_s);
            radio_->flush();
            handle_replies(*radio_);
        }
    } catch (...) {
    }
}

void HamlibLink::close() noexcept {
    if (closed_) return;
    // Set first, so that a second call, such as the one from the destructor, ends at once and
    // update() and idle() do nothing from now on.
    closed_ = true;
    try {
        if (rotator_ && park_ && rotator_->connected() && !rotator_ready_) {
            // The rotator's own limits first: the park is sent within them.
            rotator_->drain(config_.close_wait_ms);
            handle_replies(*rotator_);
        }
        // Not an else: the replies just handled may have made the rotator ready and changed park_
        // through new limits. Each of the two drains may take up to close_wait_ms.
        if (rotator_ && park_ && rotator_->connected() && rotator_ready_) {
            const AzEl p = round_to_command(*park_, limits_);
            rotator_->submit(Command::kSetPosition, fixed2(p.az) + " " + fixed2(p.el));
            rotator_->drain(config_.close_wait_ms);
            handle_replies(*rotator_);
        }
    } catch (...) {
    }
    // Outside the try block, so that the connections are closed even if parking threw.
    if (rotator_) rotator_->close();
    if (radio_) radio_->close();
}

void HamlibLink::take_rotator_state(const Reply& rep, DaemonConnection& c) {
    // Set for an answer without limits too; otherwise such a rotator would get no positions. On
    // later connections this is all that happens, as the limits are looked at once.
    rotator_ready_ = true;
    if (limits_checked_) return;
    limits_checked_ = true;
    const std::string who = "rotator " + c.endpoint().text() + ": ";
    const auto own = parse_rotator_state(rep.lines);
    if (!own) {
        if (!config_.limits)
            messages_.push_back(who + "gives no limits of its own; using " + limits_text(limits_));
        return;
    }
    if (config_.limits) {
        // Limits from the options stay in force, and the rotator's own serve just for the warning.
        // The tolerance keeps equal values that differ by rounding from causing it.
        const RotatorLimits& g = *config_.limits;
        constexpr double e = 1e-9;
        if (g.az_min < own->az_min - e || g.az_max > own->az_max + e || g.el_max > own->el_max + e)
            messages_.push_back(who + "--rotator-limits " + limits_text(g) + " exceed the rotator's own limits " +
                                limits_text(*own) + "; it may refuse positions outside them");
        return;
    }
    // Limits that usable() refuses leave the current ones in place. The message comes after
    // set_limits(), so it shows them as cut by usable().
    if (const auto l = usable(*own)) {
        set_limits(*l);
        messages_.push_back(who + "using the rotator's own limits " + limits_text(limits_));
    }
}

void HamlibLink::handle_replies(DaemonConnection& c) {
    // Must run before rotator_ready_ or radio_ready_ is tested, since the replies to the first
    // queries set them here.
    for (Reply& rep : c.take_replies()) {
        const CommandSpec& spec = command_spec(rep.command);
        const ParsedReply parsed = parse_reply(spec, rep.lines);
        if (rep.command == Command::kDumpState) {
            take_rotator_state(rep, c);
            continue;
        }
        if (rep.command == Command::kCheckVfo) {
            vfo_mode_ = parse_check_vfo(rep.lines);
            radio_ready_ = true;
            if (vfo_mode_) messages_.push_back("radio " + c.endpoint().text() + ": rigctld runs in VFO mode; using currVFO");
            continue;
        }
        bool ok = parsed.ok;
        if (rep.command == Command::kGetPosition) {
            const auto p = parsed.ok ? parse_position(rep.lines) : std::nullopt;
            if (p) {
                read_back_ = p;
                // Run for each position, so that of several in one batch each can end the chase or
                // show a move.
                check_stuck();
                continue;
            }
            ok = false;  // no two numbers
            if (parsed.report) position_unsupported_ = true;  // refused: asked no more this connection
        }
        if (ok) continue;
        // insert() tells whether the command is new to the set. The set is not emptied on a new
        // connection, so a reconnecting daemon does not repeat the message.
        if (!refusals_reported_.insert(rep.command).second) continue;
        const char* device = (rep.command == Command::kSetPosition || rep.command == Command::kGetPosition)
                                 ? "rotator "
                                 : "radio ";
        std::string quoted;
        for (const std::string& l : rep.lines) quoted += (quoted.empty() ? "" : " | ") + l;
        quoted = printable(quoted, kQuotedReply);
        const std::string why = parsed.report ? quoted + " (" + hamlib_error_text(parsed.code) + ")"
                                              : "unexpected reply '" + quoted + "'";
        messages_.push_back(device + c.endpoint().text() + ": '" + printable(rep.line, kQuotedReply) +
                            "' refused: " + why + "; further refusals of " + std::string(spec.name) +
                            " commands are not reported");
    }
}

void HamlibLink::replan(const LinkReading& r) {
    if (r.pass.empty()) {
        plan_ = PassPlan{};
        have_plan_key_ = false;
        return;
    }
    // The ends and the length identify the pass, so an unchanged one is not planned again at each
    // reading. The azimuth to start near is not part of the key: positions sent meanwhile do not
    // change the plan halfway.
    const PlanKey key{r.pass.front().t, r.pass.back().t, r.pass.front().az, r.pass.back().az, r.pass.size()};
    if (have_plan_key_ && key == plan_key_) return;
    // Start the pass near where the rotator will wait for it.
    double near = std::numeric_limits<double>::quiet_NaN();
    if (!r.up && park_)
        near = park_->az;
    else if (sent_ever_)
        near = last_sent_.az;
    plan_ = plan_pass(r.pass, limits_, near);
    plan_key_ = key;
    have_plan_key_ = true;
}

std::optional<AzEl> HamlibLink::rotator_target(const LinkReading& r) {
    // An empty result means that no position is sent for this reading.
    if (!std::isfinite(r.az_deg) || !std::isfinite(r.el_deg)) return std::nullopt;
    replan(r);
    const double near = sent_ever_ ? last_sent_.az : std::numeric_limits<double>::quiet_NaN();
    if (r.up) return point_in_pass(plan_, r.clock_s, r.az_deg, r.el_deg, limits_, near);
    // With a lead of 120 s, a rise 300 s ahead leaves the rotator parked, and one 100 s ahead
    // sends it to the rise point. Without a park position it goes there however far off the rise
    // is.
    const bool rise_soon = r.rise_known && r.rise_clock_s - r.clock_s <= config_.park_lead_s;
    if (park_ && !rise_soon) return *park_;
    if (r.rise_known && std::isfinite(r.rise_az_deg)) return point_at_rise(plan_, r.rise_az_deg, limits_, near);
    return std::nullopt;
}

void HamlibLink::send_position(AzEl p, double now) {
    // Only queues the position; the caller must flush. The connection must be up, since submit()
    // would otherwise drop the command while the fields below record it as sent.
    rotator_->submit(Command::kSetPosition, fixed2(p.az) + " " + fixed2(p.el));
    // A new place to reach: the time it has to get there starts now,
    // unless it is still on its way to the last one.
    if (!chasing_) {
        chase_start_ = std::chrono::steady_clock::now();
        chase_mark_ = read_back_;
    }
    chasing_ = true;
    last_sent_ = p;
    last_sent_clock_ = now;
    sent_since_connect_ = true;
    // Stays set over a reconnection, unlike sent_since_connect_, so that last_sent_.az goes on
    // serving as the azimuth to stay near.
    sent_ever_ = true;
}

// Services the connection; true when it is up and the rotator's state has
// been read (commands may be sent).
bool HamlibLink::service_rotator(double now) {
    DaemonConnection& c = *rotator_;
    c.service(now);
    if (c.take_connected_event()) {
        // What was known belongs to the former connection. Clearing this flag makes the next
        // position go out whatever the threshold says.
        sent_since_connect_ = false;
        rotator_ready_ = false;
        read_back_.reset();
        position_unsupported_ = false;
        polled_since_connect_ = false;
        chasing_ = false;
        stuck_ = false;
        // In scripted mode flush() waits for the answer, so handle_replies() below can make the
        // rotator ready within this same call.
        c.submit(Command::kDumpState);
        c.flush();
    }
    handle_replies(c);
    return c.connected() && rotator_ready_;
}

void HamlibLink::poll_position(double now) {
    if (position_unsupported_) return;
    // The first poll of a connection does not wait for the period.
    if (polled_since_connect_ && !elapsed_at_least(now, last_poll_clock_, kPositionPollPeriod)) return;
    rotator_->submit(Command::kGetPosition);
    polled_since_connect_ = true;
    last_poll_clock_ = now;
}

// The rotator moves in real time, whatever the tracking clock does (a
// scripted run's clock runs far faster): its time to get somewhere is
// measured on the steady clock. A rotator still turning towards where it
// was sent (a long slew of a slow one) is not stuck: each move of the
// threshold starts its time again, so that only one that stays put off
// its position for the whole time is reported.
void HamlibLink::check_stuck() {
    if (!chasing_ || !read_back_) return;
    // Within the threshold of the position sent (and the 0.01 degree the
    // daemon rounds to): it got there.
    const double off = std::max(az_apart(read_back_->az, last_sent_.az), std::fabs(read_back_->el - last_sent_.el));
    if (off <= config_.threshold_deg + 0.01) {
        // The chase is over; the next position sent starts a new one with its full time.
        chasing_ = false;
        stuck_ = false;
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!chase_mark_) {
        // No position was known when the chase began, so the first one read becomes the mark. The
        // time keeps running from the start.
        chase_mark_ = read_back_;
    } else if (std::max(std::fabs(read_back_->az - chase_mark_->az), std::fabs(read_back_->el - chase_mark_->el)) >=
               config_.threshold_deg) {
        // Movement is measured from the mark and not from the last reading, so slow turning adds
        // up: with a threshold of 1, readings of 100.0, 100.4, 100.8 and 101.0 move the mark at
        // the last one.
        chase_mark_ = read_back_;
        chase_start_ = now;
        stuck_ = false;
    }
    const double waited = std::chrono::duration<double>(now - chase_start_).count();
    if (waited < config_.stuck_after_s) return;
    // Kept up to date for the status text, even after the message has gone out.
    stuck_ = true;
    if (stuck_reported_) return;
    stuck_reported_ = true;
    messages_.push_back("rotator " + rotator_->endpoint().text() + ": not within " + shortest(config_.threshold_deg) +
                        " degrees of " + fixed2(last_sent_.az) + "/" + fixed2(last_sent_.el) + " and not moving for " +
                        shortest(config_.stuck_after_s) + " s (it reports " + fixed2(read_back_->az) + "/" +
                        fixed2(read_back_->el) + "): stuck or without power? (reported once)");
}

void HamlibLink::update_rotator(const LinkReading& r) {
    const double now = r.clock_s;
    if (!service_rotator(now)) return;
    DaemonConnection& c = *rotator_;
    if (const auto target = rotator_target(r)) {
        const AzEl p = round_to_command(*target, limits_);
        // The first position of a connection is due at once; later ones need both the period and a
        // large enough move.
        bool due = !sent_since_connect_;
        if (!due && elapsed_at_least(now, last_sent_clock_, kRotatorPeriod)) {
            // Plain differences, not az_apart(): 10 and 370 are the same bearing but a full turn
            // apart for the rotator, so such a change must be sent.
            const double moved = std::max(std::fabs(p.az - last_sent_.az), std::fabs(p.el - last_sent_.el));
            // The allowance covers binary rounding, where 0.3 - 0.2 comes out slightly below 0.1.
            due = moved >= config_.threshold_deg - 1e-9;
        }
        if (due) send_position(p, now);
    }
    poll_position(now);
    c.flush();
    handle_replies(c);
    check_stuck();
}

std::string HamlibLink::rig_command(std::string_view args) const {
    return vfo_mode_ ? "currVFO " + std::string(args) : std::string(args);
}

// Sends a frequency when it changed and lies in the accepted range; a
// frequency outside it is reported once and not sent.
bool HamlibLink::tune(DaemonConnection& c, Command cmd, int64_t hz, int64_t& last, const char* what) {
    // last is 0 after a new connection, so the first frequency differs from it and goes out.
    if (hz == last) return false;
    if (!frequency_in_range(hz)) {
        const std::string m = "radio " + c.endpoint().text() + ": the " + what + " " + mhz_text(hz) +
                              " is outside 0 to 300000 MHz; not tuned (reported once)";
        // The key holds the direction, so downlink and uplink are reported separately. last is
        // left alone, and tuning goes on once the value is back in range.
        if (once_.insert(std::string("range ") + what).second) messages_.push_back(m);
        return false;
    }
    if (cmd == Command::kSetSplitFrequency && !split_sent_) {
        // Queued ahead of the first uplink frequency of a connection, so that split is asked for
        // before that frequency arrives.
        c.submit(Command::kSetSplitVfo, rig_command("1 VFOB"));
        split_sent_ = true;
    }
    c.submit(cmd, rig_command(std::to_string(hz)));
    // Recorded when queued, not when confirmed: a refused frequency is not repeated while it stays
    // the same.
    last = hz;
    return true;
}

// Services the connection; true when it is up and the VFO mode is known
// (frequencies may be sent).
bool HamlibLink::service_radio(double now) {
    DaemonConnection& c = *radio_;
    c.service(now);
    if (c.take_connected_event()) {
        radio_ready_ = false;
        vfo_mode_ = false;
        split_sent_ = false;
        // Forgetting both frequencies makes tune() send them again on the new connection.
        last_down_hz_ = 0;
        last_up_hz_ = 0;
        tuned_since_connect_ = false;
        c.submit(Command::kCheckVfo);
        c.flush();
    }
    handle_replies(c);
    return c.connected() && radio_ready_;
}

void HamlibLink::update_radio(const LinkReading& r) {
    DaemonConnection& c = *radio_;
    const double now = r.clock_s;
    if (!service_radio(now)) return;

    // A NaN elevation fails the comparison and so counts as below the horizon.
    const bool due = r.el_deg >= 0 && std::isfinite(r.range_rate_km_s) &&
                     (!tuned_since_connect_ || elapsed_at_least(now, last_tune_clock_, kRadioPeriod));
    if (due) {
        // Unlike ||, the |= below does not skip its right side, so the uplink is tuned even when
        // the downlink was just sent.
        bool sent = false;
        const int64_t down = radio_plan_.beacon ? r.beacon_hz : radio_plan_.downlink_hz;
        if (down != 0)
            sent |= tune(c, Command::kSetFrequency, doppler_downlink_hz(down, r.range_rate_km_s), last_down_hz_,
                         "downlink");
        if (radio_plan_.uplink_hz != 0)
            sent |= tune(c, Command::kSetSplitFrequency, doppler_uplink_hz(radio_plan_.uplink_hz, r.range_rate_km_s),
                         last_up_hz_, "uplink");
        if (sent) {
            tuned_since_connect_ = true;
            // Moves on only when something was sent, so an unchanged frequency does not hold back
            // the next change.
            last_tune_clock_ = now;
        }
    }
    // Runs even when no tuning is due, so that bytes left over from an earlier call still go out.
    c.flush();
    handle_replies(c);
}

}  // namespace zorp::link

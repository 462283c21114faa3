#include "link/hamlib_link.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>

namespace zorp::link {

namespace {

// Kinds of command, for coalescing and for reporting refusals once.
constexpr int kPosition = 'P';
constexpr int kFrequency = 'F';
constexpr int kSplitVfo = 'S';
constexpr int kSplitFrequency = 'I';
constexpr int kCheckVfo = 'c';

// Rates on the tracking clock, with room for the rounding of a clock that
// counts in decimal steps (0.7 - 0.6 < 0.1 in binary).
constexpr double kRotatorPeriod = 1.0;
constexpr double kRadioPeriod = 0.1;
constexpr double kClockSlack = 1e-6;

constexpr int kParkWaitMs = 1000;

// Two decimals, with '.' whatever the locale.
std::string fixed2(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return std::string(buf, r.ptr);
}

// The meaning of hamlib's error codes, as its daemons number them.
const char* hamlib_error(int code) {
    switch (-code) {
    case 1: return "invalid parameter";
    case 2: return "invalid configuration";
    case 3: return "memory shortage";
    case 4: return "function not implemented";
    case 5: return "communication timed out";
    case 6: return "IO error";
    case 7: return "internal hamlib error";
    case 8: return "protocol error";
    case 9: return "command rejected by the device";
    case 10: return "argument truncated";
    case 11: return "function not available";
    default: return "hamlib error";
    }
}

bool parse_rprt(std::string_view line, int& code) {
    constexpr std::string_view kTag = "RPRT ";
    if (line.substr(0, kTag.size()) != kTag) return false;
    const std::string_view num = line.substr(kTag.size());
    const auto r = std::from_chars(num.data(), num.data() + num.size(), code);
    return r.ec == std::errc() && r.ptr == num.data() + num.size();
}

bool elapsed_at_least(double now, double since, double period) {
    const double dt = now - since;
    return dt < 0 || dt >= period - kClockSlack;  // a clock set back counts as elapsed
}

}  // namespace

HamlibLink::HamlibLink(LinkConfig config) : config_(std::move(config)) {
    if (config_.park)
        park_ = AzEl{azimuth_in_limits(config_.park->az, config_.limits, config_.park->az), config_.park->el};
    if (config_.rotator)
        rotator_ = std::make_unique<DaemonConnection>("rotator", *config_.rotator, config_.timeouts,
                                                      config_.scripted, messages_);
    if (config_.radio)
        radio_ = std::make_unique<DaemonConnection>("radio", *config_.radio, config_.timeouts, config_.scripted,
                                                    messages_);
}

HamlibLink::~HamlibLink() {
    close();
}

std::string_view HamlibLink::rotator_status() const noexcept {
    if (!rotator_) return "";
    return rotator_->connected() ? "ROT ok" : "ROT --";
}

std::string_view HamlibLink::radio_status() const noexcept {
    if (!radio_) return "";
    return radio_->connected() ? "RIG ok" : "RIG --";
}

std::vector<std::string> HamlibLink::take_messages() noexcept {
    std::vector<std::string> out;
    out.swap(messages_);
    return out;
}

void HamlibLink::update(const LinkReading& r) noexcept {
    if (closed_ || !std::isfinite(r.clock_s)) return;
    try {
        if (rotator_) update_rotator(r);
        if (radio_) update_radio(r);
    } catch (const std::exception& e) {
        try {
            messages_.push_back(std::string("link: ") + e.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

void HamlibLink::close() noexcept {
    if (closed_) return;
    closed_ = true;
    try {
        if (rotator_ && park_ && rotator_->connected()) {
            const AzEl p = round_to_command(*park_, config_.limits);
            rotator_->submit(kPosition, "P " + fixed2(p.az) + " " + fixed2(p.el));
            rotator_->drain(kParkWaitMs);
            handle_replies(*rotator_);
        }
    } catch (...) {
    }
    if (rotator_) rotator_->close();
    if (radio_) radio_->close();
}

void HamlibLink::handle_replies(DaemonConnection& c) {
    for (Reply& rep : c.take_replies()) {
        if (rep.kind == kCheckVfo) {
            const size_t sp = rep.line.find_last_of(" :");
            const std::string_view last =
                sp == std::string::npos ? std::string_view(rep.line) : std::string_view(rep.line).substr(sp + 1);
            vfo_mode_ = rep.line.rfind("RPRT", 0) != 0 && last == "1";
            radio_ready_ = true;
            if (vfo_mode_) messages_.push_back("radio " + c.endpoint().text() + ": rigctld runs in VFO mode; using currVFO");
            continue;
        }
        int code = 0;
        const bool rprt = parse_rprt(rep.line, code);
        if (rprt && code == 0) continue;
        if (!refusals_reported_.insert(rep.kind).second) continue;
        const char* device = rep.kind == kPosition ? "rotator " : "radio ";
        std::string why = rprt ? rep.line + " (" + hamlib_error(code) + ")" : "unexpected reply '" + rep.line + "'";
        messages_.push_back(device + c.endpoint().text() + ": '" + rep.command + "' refused: " + why +
                            "; further refusals of " + char(rep.kind) + " commands are not reported");
    }
}

void HamlibLink::replan(const LinkReading& r) {
    if (r.pass.empty()) {
        plan_ = PassPlan{};
        have_plan_key_ = false;
        return;
    }
    const PlanKey key{r.pass.front().t, r.pass.back().t, r.pass.front().az, r.pass.back().az, r.pass.size()};
    if (have_plan_key_ && key == plan_key_) return;
    // Start the pass near where the rotator will wait for it.
    double near = std::numeric_limits<double>::quiet_NaN();
    if (!r.up && park_)
        near = park_->az;
    else if (sent_ever_)
        near = last_sent_.az;
    plan_ = plan_pass(r.pass, config_.limits, near);
    plan_key_ = key;
    have_plan_key_ = true;
}

std::optional<AzEl> HamlibLink::rotator_target(const LinkReading& r) {
    if (!std::isfinite(r.az_deg) || !std::isfinite(r.el_deg)) return std::nullopt;
    replan(r);
    const double near = sent_ever_ ? last_sent_.az : std::numeric_limits<double>::quiet_NaN();
    if (r.up) return point_in_pass(plan_, r.clock_s, r.az_deg, r.el_deg, config_.limits, near);
    const bool rise_soon = r.rise_known && r.rise_clock_s - r.clock_s <= config_.park_lead_s;
    if (park_ && !rise_soon) return *park_;
    if (r.rise_known && std::isfinite(r.rise_az_deg))
        return point_at_rise(plan_, r.rise_az_deg, config_.limits, near);
    return std::nullopt;
}

void HamlibLink::send_position(AzEl p, double now) {
    rotator_->submit(kPosition, "P " + fixed2(p.az) + " " + fixed2(p.el));
    last_sent_ = p;
    last_sent_clock_ = now;
    sent_since_connect_ = true;
    sent_ever_ = true;
}

void HamlibLink::update_rotator(const LinkReading& r) {
    DaemonConnection& c = *rotator_;
    const double now = r.clock_s;
    c.service(now);
    if (c.take_connected_event()) sent_since_connect_ = false;
    handle_replies(c);
    if (!c.connected()) return;

    if (const auto target = rotator_target(r)) {
        const AzEl p = round_to_command(*target, config_.limits);
        bool due = !sent_since_connect_;
        if (!due && elapsed_at_least(now, last_sent_clock_, kRotatorPeriod)) {
            const double moved = std::max(std::fabs(p.az - last_sent_.az), std::fabs(p.el - last_sent_.el));
            due = moved >= config_.threshold_deg - 1e-9;
        }
        if (due) send_position(p, now);
    }
    c.flush();
    handle_replies(c);
}

std::string HamlibLink::rig_command(char letter, std::string_view args) const {
    std::string s(1, letter);
    s += vfo_mode_ ? " currVFO " : " ";
    s += args;
    return s;
}

void HamlibLink::update_radio(const LinkReading& r) {
    DaemonConnection& c = *radio_;
    const double now = r.clock_s;
    c.service(now);
    if (c.take_connected_event()) {
        radio_ready_ = false;
        vfo_mode_ = false;
        split_sent_ = false;
        last_down_hz_ = 0;
        last_up_hz_ = 0;
        tuned_since_connect_ = false;
        c.submit(kCheckVfo, "\\chk_vfo");
        c.flush();
    }
    handle_replies(c);
    if (!c.connected() || !radio_ready_) return;

    const bool tune = r.el_deg >= 0 && std::isfinite(r.range_rate_km_s) &&
                      (!tuned_since_connect_ || elapsed_at_least(now, last_tune_clock_, kRadioPeriod));
    if (tune) {
        const int64_t down_base = config_.downlink_hz > 0 ? config_.downlink_hz : r.beacon_hz;
        bool sent = false;
        if (down_base > 0) {
            const int64_t f = doppler_downlink_hz(down_base, r.range_rate_km_s);
            if (f != last_down_hz_) {
                c.submit(kFrequency, rig_command('F', std::to_string(f)));
                last_down_hz_ = f;
                sent = true;
            }
        }
        if (config_.uplink_hz > 0) {
            const int64_t f = doppler_uplink_hz(config_.uplink_hz, r.range_rate_km_s);
            if (f != last_up_hz_) {
                if (!split_sent_) {
                    c.submit(kSplitVfo, rig_command('S', "1 VFOB"));
                    split_sent_ = true;
                }
                c.submit(kSplitFrequency, rig_command('I', std::to_string(f)));
                last_up_hz_ = f;
                sent = true;
            }
        }
        if (sent) {
            tuned_since_connect_ = true;
            last_tune_clock_ = now;
        }
    }
    c.flush();
    handle_replies(c);
}

}  // namespace zorp::link

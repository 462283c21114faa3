// The rotator's pointing over a pass and the radio's Doppler correction:
// pure functions, no network.
//
// How a pass is followed. Before a pass starts, its whole azimuth track
// (rise to set) is made continuous (each sample the representation nearest
// the one before, so that a pass over north runs 350, 355, 360, 365 ...) and
// then one of these is chosen, in this order:
//   kNormal   the continuous track shifted by a whole number of turns so that
//             all of it lies inside [az_min, az_max]. With several such
//             shifts (a range wider than 360) the one whose start is nearest
//             the `near_az` given (where the rotator waits) is taken. The
//             rotator then never unwinds during the pass.
//   kFlipped  only for a rotator that reaches 180 - el at every point of the
//             pass (a flip rotator, el_max 180, for a pass from rise to set):
//             azimuth + 180 and elevation 180 - el, which points the same
//             way. Chosen when the normal track does not fit but the flipped
//             one does (a pass that would cross the azimuth stop). A rotator
//             of, say, el_max 100 follows such a pass unflipped (kSwing).
//   kSwing    nothing fits (for example 0:360:90 and a pass over north): the
//             shift keeping the longest time of the pass inside the limits is
//             followed, and where the satellite is outside them the rotator
//             goes to the representation of its azimuth that lies inside the
//             limits (a 0:360 rotator swings round once, at the stop, which
//             is the physical limit); when the range is narrower than 360 and
//             no representation lies inside, it waits at the nearer stop.
// Elevations are always held within [0, el_max] and azimuths within
// [az_min, az_max].
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "link/link_options.h"
#include "core/observe.h"

namespace zorp::link {

// One point of a pass track: tracking clock (seconds), azimuth and elevation
// of the satellite (degrees).
struct PassSample {
    double t = 0;
    double az = 0;
    double el = 0;
};

enum class PassMode { kNormal, kFlipped, kSwing };

struct PassPlan {
    PassMode mode = PassMode::kNormal;
    // The track as the rotator should follow it: in the mode's frame
    // (flipped for kFlipped) with continuous, shifted azimuths. kSwing keeps
    // the shifted track even where it leaves the limits.
    std::vector<PassSample> reference;
};

// Chooses how to follow the pass whose samples (in time order) are given.
// An empty track gives an empty kNormal plan.
PassPlan plan_pass(std::span<const PassSample> track, const RotatorLimits& limits, double near_az);

// Where to point for the satellite at (az, el) at time t during the planned
// pass. With an empty plan: the representation of az inside the limits
// nearest `near_az` (the last position sent), elevation clamped.
AzEl point_in_pass(const PassPlan& plan, double t, double az, double el, const RotatorLimits& limits, double near_az);

// The position to wait at for a rise at azimuth rise_az (elevation 0): the
// start of the planned pass (flipped, with elevation 180, for a kFlipped
// plan), or without a plan the representation nearest near_az.
AzEl point_at_rise(const PassPlan& plan, double rise_az, const RotatorLimits& limits, double near_az);

// The representation az + k * 360 inside [az_min, az_max] nearest `near`;
// when none lies inside, the limit nearer to az (round the circle).
double azimuth_in_limits(double az, const RotatorLimits& limits, double near);

// A position rounded to the 0.01 degree the rotator command carries, kept
// inside the limits.
AzEl round_to_command(AzEl p, const RotatorLimits& limits);


// Frequency heard from (downlink) or to send to (uplink) a satellite whose
// range changes at range_rate_km_s (positive when receding), for the
// nominal frequency base_hz: base (1 - rr / c) for a downlink, base (1 + rr / c)
// for an uplink, in whole Hz (rounded to nearest); 0 when that is no
// frequency at all (a range rate that is not finite or beyond all reason).
int64_t doppler_downlink_hz(int64_t base_hz, double range_rate_km_s);
int64_t doppler_uplink_hz(int64_t base_hz, double range_rate_km_s);

}  // namespace zorp::link

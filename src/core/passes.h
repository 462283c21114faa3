// The pass engine: when a satellite rises above a station's minimum elevation
// or its horizon mask (AOS), culminates and sets again (LOS). The satellite is propagated once per
// time for all stations; its passes come from a grid of samples whose step
// suits its orbit, with every rise and set and every culmination refined on
// the model's own curve (rises and sets to a tenth of a second, a culmination
// where the elevation stops rising). A culmination between two samples that
// both lie below the minimum is found from the turn of the elevation's rate.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/horizon_mask.h"
#include "core/observe.h"
#include "core/propagator.h"
#include "core/time.h"

namespace zorp {

struct PassPoint {
    UtcTime time;
    double azimuth_deg = 0, elevation_deg = 0;
};

enum class Visibility : uint8_t { Visible, Sunlit, Eclipsed };
// "visible" (satellite sunlit, the station's Sun below -6 degrees), "sunlit", "eclipsed".
const char* visibility_name(Visibility v);

struct Pass {
    int station = 0;                     // index into the stations given
    bool has_aos = false, has_los = false;  // false: beyond the searched span
    PassPoint aos, max, los;
    Visibility visibility = Visibility::Eclipsed;  // at the culmination
};

struct PassWindow {
    UtcTime from, to;
    double min_elevation_deg = 0;
    // The stations' horizon masks: none, or one for each station (an empty
    // one is none). A pass is then the time above the mask, with the minimum
    // elevation a floor under it; a satellite that goes behind the mask and
    // comes out again makes two passes.
    std::span<const HorizonMask> masks;
    // How far beyond the window a rise or a set is looked for, seconds (0:
    // as far as the orbit needs, pass_search_reach).
    double search_beyond_s = 0;
};

struct SatellitePasses {
    std::vector<Pass> passes;
    // The model gave no state from this time on (the satellite is left out then).
    ModelStatus failed = ModelStatus::Ok;
    const char* reason = "";
    UtcTime failed_at;
};

// Room a search works in (its grid, its stations' bounds, its events),
// kept from one search to the next by a thread that makes many: the
// results are the same with a new one or a used one.
class PassScratch {
public:
    PassScratch();
    ~PassScratch();
    PassScratch(PassScratch&&) noexcept;
    PassScratch& operator=(PassScratch&&) noexcept;
    struct Buffers;
    Buffers& buffers() { return *b_; }

private:
    std::unique_ptr<Buffers> b_;
};

// The passes of one satellite over the stations whose AOS lies in
// [chunk_from, chunk_to) (a part of the window), each followed to its LOS;
// with chunk_from at the window's start also those in progress then (their
// AOS found before it, or left out when the satellite stays up for the whole
// searched span: then the highest point is the one within the window). The
// result is the same however the window is cut into chunks.
SatellitePasses find_passes(const Propagator& model, std::span<const Observer> stations,
                            const PassWindow& window, UtcTime chunk_from, UtcTime chunk_to);
// The same in a scratch room of the caller's, into `out` (whose storage is
// used again: what it held is replaced).
void find_passes(const Propagator& model, std::span<const Observer> stations, const PassWindow& window,
                 UtcTime chunk_from, UtcTime chunk_to, PassScratch& scratch, SatellitePasses& out);

// How far before and after the window a pass overlapping it is followed to
// its rise and set.
//
// Given:    the mean motion of the elements, revolutions per day.
// Returned: seconds: twice the longer of the orbit's period and its ground
//           track's (the time the satellite takes to come back over the same
//           place on the turning Earth, 1 / |n - 1.0027379| days), held to
//           one to 30 days.
// Notes:    A pass longer than that (a satellite that stays up) is given
//           without its rise or set.
double pass_search_reach(double mean_motion_rev_day);

// The sampling step for an orbit.
//
// Given:    the mean motion (revolutions per day) and eccentricity of the
//           elements.
// Returned: seconds between the grid samples: a 24th of the period for
//           orbits of less than 225 minutes, a 48th for the others,
//           shortened by (1 - e^2)^1.5 / (1 + e)^2 (how much faster than the
//           mean the satellite moves at perigee), held to 10 s .. 20 min.
// Notes:    Samples are Earth-fixed positions and velocities
//           (Propagator::fixed_at, one propagation each), with an
//           acceleration from the Earth's J2 field and the turning frame;
//           the quintic through two of them stays within a few metres of
//           the model's curve for these steps (its rises and sets some 0.1
//           to 1 ms from the model's). The bounds between two samples use the fastest turn of
//           the direction and the largest radial speed, so the step sets the
//           cost, not what is found.
// Reference: Vallado, "Fundamentals of Astrodynamics and Applications",
//           4th ed., section 2.2 (Kepler's equation, the speed at perigee).
double pass_sample_step(double mean_motion_rev_day, double eccentricity);

// Whether the satellite is sunlit and the station dark at a moment.
Visibility visibility_at(const Observer& station, const Vec3& satellite_earth_fixed_km, UtcTime t);

}  // namespace zorp

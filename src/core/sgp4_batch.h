// SGP4 for many states at once: many element sets at one time, or one set
// at many times, the near-earth model run in the processor's vector lanes
// (Google Highway, the instruction set chosen when the program runs:
// AVX-512, AVX2 or SSE4; the scalar model where none of them fits).
//
// Every lane gives the scalar model's state to the last bit: the lanes run
// the operations of Sgp4Model::propagate in the same order (the sines and
// cosines are the same polynomials, no fused multiply-adds), and a lane that
// meets one of the model's rare branches (an error, an angle beyond the
// polynomials' range, a large short-period term) is handed to the scalar
// model. Deep-space sets (periods of 225 minutes or more) always run scalar,
// and so does every set in a build with the C library's trigonometry
// (ZORP_LIBM_TRIG).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/observe.h"
#include "core/sgp4.h"
#include "core/time.h"

namespace zorp {

struct FixedState;  // core/propagator.h

// One propagated state. The Earth-fixed state is the one locate_state() gives
// (the sidereal angle from the UTC time); both are zero when error is not None.
struct Sgp4State {
    Sgp4Error error = Sgp4Error::None;
    StateVector teme;         // km, km/s
    StateVector earth_fixed;  // km, km/s (the velocity in the turning frame)
};

class Sgp4Batch {
public:
    // The models of the sets in the improved operation mode, as
    // Sgp4Propagator builds them.
    explicit Sgp4Batch(std::span<const ElementSet> sets);
    explicit Sgp4Batch(std::vector<Sgp4Model> models);

    size_t size() const { return models_.size(); }
    const Sgp4Model& model(size_t i) const { return models_[i]; }
    // How many of the sets run in the vector lanes (the near-earth ones
    // without an error at their epoch).
    size_t vector_sets() const { return lane_set_.size(); }

    // Every set's state at one time.
    //   given:    t, UTC (the model's minutes since each epoch and the
    //             sidereal angle are formed from its microseconds)
    //   returned: out[i] for set i (out.size() == size()): TEME km, km/s;
    //             Earth-fixed (TEME turned by the IAU-82 sidereal angle, UTC
    //             for UT1, no polar motion) km, km/s; the model's error.
    //             The result: how many states came from the vector lanes.
    //   notes:    each state is locate_state(model(i), t)'s to the last bit.
    //   refs:     Vallado et al., Revisiting Spacetrack Report #3, AIAA 2006-6753.
    size_t propagate(UtcTime t, std::span<Sgp4State> out) const;

private:
    void build();

    std::vector<Sgp4Model> models_;
    // The near-earth sets' terms in lanes (see the .cpp), the sets ordered
    // by eccentricity within blocks so that a vector's lanes mostly take the
    // same way through Kepler's equation; lane_set_[lane] is the set.
    std::vector<double> terms_;
    std::vector<uint32_t> lane_set_;
    std::vector<uint32_t> scalar_sets_;  // the others
    std::vector<int64_t> epoch_us_;      // the lanes' epoch years (UTC microseconds)
    std::vector<double> epoch_minutes_;  // and epochs in minutes into them
};

// One model at many times.
//   given:    times, UTC
//   returned: out[k] for times[k] (out.size() == times.size()), as
//             Sgp4Batch::propagate; the result: how many came from the lanes.
//   notes:    each state is locate_state(model, times[k])'s to the last bit.
size_t propagate_times(const Sgp4Model& model, std::span<const UtcTime> times, std::span<Sgp4State> out);
// The same, the Earth-fixed state alone, as the pass engine samples it:
// out[k] is Sgp4Propagator::fixed_at(times[k])'s state, status and reason
// to the last bit (written straight from the lanes: no TEME state kept).
size_t propagate_times(const Sgp4Model& model, std::span<const UtcTime> times, std::span<FixedState> out);
// The same for minutes since the epoch: the TEME state alone (earth_fixed
// stays zero), each Sgp4Model::propagate(minutes[k])'s to the last bit.
size_t propagate_minutes(const Sgp4Model& model, std::span<const double> minutes, std::span<Sgp4State> out);

// The instruction sets built in that this processor runs, best first, by
// Highway's names ("AVX3" is AVX-512, then "AVX2", "SSE4", "SSSE3"; the last,
// "SCALAR" or "EMU128", runs the scalar model).
std::vector<std::string> sgp4_batch_targets();
// The one the batches use now.
std::string sgp4_batch_target();
// For tests: run on the named one of sgp4_batch_targets() from now on ("" for
// the best again). False when the name is none of them.
bool sgp4_batch_force_target(const std::string& name);

}  // namespace zorp

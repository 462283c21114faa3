// The seam between the orbit models and their users: a satellite's state at
// a UTC moment, its Earth-fixed state alone (what the pass engine samples)
// and its look angles from a WGS-84 station. Every user of a model -- `look`,
// the pass engine, the rotator and radio link, the classic screens through
// their ClassicClock -- asks it at a UtcTime; the classic model's day-number
// scale stays inside ClassicPropagator and ClassicClock.
#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "core/classic_model.h"
#include "core/elements.h"
#include "core/observe.h"
#include "core/time.h"
#include "core/vec3.h"

namespace zorp {

enum class ModelStatus : uint8_t { Ok, BadElements, Decayed };
// "bad elements", "decayed" (empty for Ok).
const char* model_status_text(ModelStatus s);

enum class ModelKind : uint8_t { Classic, Sgp4 };

// The status SGP4's error stands for (Sgp4Propagator's).
ModelStatus status_of(Sgp4Error e);

// The model's mean orbit at a time.
struct MeanOrbit {
    double mean_anomaly = 0;      // rad, 0 up to 2 pi
    double arg_perigee = 0;       // degrees
    double raan = 0;              // degrees
    double semi_major_axis = 0;   // km
    int32_t revolution = 0;       // the revolution number (counted on from the element set's)
};

// The Earth-fixed state alone, as the pass engine samples it.
struct FixedState {
    ModelStatus status = ModelStatus::Ok;
    const char* reason = "";  // the model's own words when status is not Ok
    StateVector earth_fixed;  // km, km/s (the velocity in the turning frame)
};

// The Earth-fixed state of a located one (locate_state's): its status and
// the model's words when it has no state.
FixedState fixed_state_of(const Observation& ob);

struct SatState {
    ModelStatus status = ModelStatus::Ok;
    const char* reason = "";    // the model's own words when status is not Ok
    MeanOrbit mean;
    Vec3 inertial_km;           // the model's inertial frame (TEME for SGP4)
    Vec3 velocity_km_s;         // in the same frame
    double sidereal_angle = 0;  // rad: the Earth-fixed frame is the inertial one turned by it
    StateVector earth_fixed;    // km, km/s (the velocity in the turning frame)
    double radius_km = 0;       // from the Earth's centre
};

// A satellite seen from a station at one moment: one propagation.
struct Sighting {
    ModelStatus status = ModelStatus::Ok;
    const char* reason = "";
    StateVector earth_fixed;
    Topocentric look;  // azimuth, elevation, range and range rate (from the relative velocity)
};

class Propagator {
public:
    virtual ~Propagator() = default;
    virtual ModelKind kind() const = 0;
    // Everything the model knows at a moment.
    virtual SatState state(UtcTime t) const = 0;
    // The Earth-fixed state at a moment: the same numbers as state(t).earth_fixed,
    // by the shortest way.
    virtual FixedState fixed_at(UtcTime t) const = 0;
    // fixed_at for many moments at once: out[k] is fixed_at(times[k])
    // (out.size() == times.size()); SGP4 runs them in the vector lanes.
    virtual void fixed_states(std::span<const UtcTime> times, std::span<FixedState> out) const;
    // The look angles from a station, from fixed_at(t): the pass engine's
    // sample and `look` give the same bits.
    Sighting look(UtcTime t, const Observer& station) const {
        const FixedState s = fixed_at(t);
        Sighting out{s.status, s.reason, s.earth_fixed, Topocentric{}};
        if (s.status == ModelStatus::Ok) out.look = look_angles(station, s.earth_fixed);
        return out;
    }

    // The mean motion (revolutions per day) and eccentricity of the elements.
    virtual double mean_motion_rev_day() const = 0;
    virtual double eccentricity() const = 0;
};

// The classic Kepler + J2 model; its per-satellite constants are made once.
// It runs on the day-number scale of its epoch year (1.0 is 0h UTC on
// 1 January of that year); a UtcTime is turned into that scale here.
class ClassicPropagator final : public Propagator {
public:
    explicit ClassicPropagator(const ClassicElements& el);
    ModelKind kind() const override { return ModelKind::Classic; }
    SatState state(UtcTime t) const override;
    FixedState fixed_at(UtcTime t) const override;
    double mean_motion_rev_day() const override { return sat_.el.mean_motion; }
    double eccentricity() const override { return sat_.el.eccentricity; }

    // The model itself and its epoch year, for the classic screens' ClassicClock.
    const ClassicSatellite& satellite() const { return sat_; }
    int epoch_full_year() const { return epoch_full_year_; }

private:
    double day_number_at(UtcTime t) const;
    SatState state_at_day_number(double day_number) const;

    ClassicSatellite sat_;
    int epoch_full_year_;
    UtcTime year_start_;
};

// SGP4/SDP4 (WGS-72, the improved operation mode) on a full element set:
// the minutes since the epoch and the sidereal angle straight from the
// UTC microseconds (observe.h's locate).
class Sgp4Propagator final : public Propagator {
public:
    explicit Sgp4Propagator(const ElementSet& e);
    ModelKind kind() const override { return ModelKind::Sgp4; }
    SatState state(UtcTime t) const override;
    FixedState fixed_at(UtcTime t) const override;
    void fixed_states(std::span<const UtcTime> times, std::span<FixedState> out) const override;
    double mean_motion_rev_day() const override { return mean_motion_ * 1440.0 / (2 * pi); }
    double eccentricity() const override { return eccentricity_; }
    // The year of the element set's epoch.
    int epoch_full_year() const { return epoch_year_; }

private:
    Sgp4Model model_;
    int epoch_year_;
    int32_t rev_at_epoch_;
    double mean_anomaly_epoch_;  // rad
    double mean_motion_;         // rad/min
    double eccentricity_;
};

std::unique_ptr<Propagator> make_propagator(ModelKind kind, const ElementSet& e);

}  // namespace zorp

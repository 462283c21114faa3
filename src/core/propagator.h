// The seam between the orbit models and their users: a satellite's state at
// a time. Every model runs on the day-number scale of its own epoch year:
// 1.0 is 0h UTC on 1 January of the year of the element set's epoch, and the
// count goes on across the following years.
#pragma once
#include <cstdint>
#include <memory>

#include "core/classic_model.h"
#include "core/elements.h"
#include "core/vec3.h"

namespace zorp {

enum class ModelStatus : uint8_t { Ok, BadElements, Decayed };
// "bad elements", "decayed" (empty for Ok).
const char* model_status_text(ModelStatus s);

// The orbit values the classic screens print, at one time.
struct OrbitValues {
    int32_t orbit_number = 0;
    int16_t phase = 0;            // 0..255: the fraction of the revolution since perigee
    double mean_anomaly = 0;      // rad, 0 up to 2 pi
    double arg_perigee = 0;       // degrees
    double raan = 0;              // degrees
    double semi_major_axis = 0;   // km
};

struct SatState {
    ModelStatus status = ModelStatus::Ok;
    OrbitValues orbit;
    Vec3 inertial_km;           // the model's inertial frame (TEME for SGP4)
    Vec3 velocity_km_s;         // in the same frame
    double sidereal_angle = 0;  // rad: the Earth-fixed frame is the inertial one turned by it
    Vec3 earth_fixed_km;
    double radius_km = 0;       // from the Earth's centre
};

class Propagator {
public:
    virtual ~Propagator() = default;
    // The year whose day-number scale the model runs on.
    virtual int epoch_full_year() const = 0;
    // The orbit values alone (cheaper than a whole state).
    virtual OrbitValues orbit_values(double day_number) const = 0;
    virtual SatState state(double day_number) const = 0;
};

// The classic Kepler + J2 model; its per-satellite constants are made once.
class ClassicPropagator final : public Propagator {
public:
    explicit ClassicPropagator(const ClassicElements& el);
    const ClassicSatellite& satellite() const { return sat_; }
    int epoch_full_year() const override;
    OrbitValues orbit_values(double day_number) const override;
    SatState state(double day_number) const override;

private:
    ClassicSatellite sat_;
};

// The orbit values of a classic orbit state.
OrbitValues orbit_values_of(const ClassicSatellite& sat, const OrbitState& o);

}  // namespace zorp

// The seam between the orbit models and their users: a satellite's state at
// a time, what the classic screens show of it, and its Earth-fixed track for
// the new modes. Every model runs on the day-number scale of its own epoch
// year: 1.0 is 0h UTC on 1 January of the year of the element set's epoch,
// and the count goes on across the years (negative before it).
#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "core/classic_model.h"
#include "core/elements.h"
#include "core/observe.h"
#include "core/station.h"
#include "core/time.h"
#include "core/vec3.h"

namespace zorp {

enum class ModelStatus : uint8_t { Ok, BadElements, Decayed };
// "bad elements", "decayed" (empty for Ok).
const char* model_status_text(ModelStatus s);

enum class ModelKind : uint8_t { Classic, Sgp4 };

// The orbit values the classic screens print, at one time.
struct OrbitValues {
    int32_t orbit_number = 0;
    int16_t phase = 0;            // 0..255: the fraction of the revolution since perigee
    double mean_anomaly = 0;      // rad, 0 up to 2 pi
    double arg_perigee = 0;       // degrees
    double raan = 0;              // degrees
    double semi_major_axis = 0;   // km
};

// The Earth-fixed state alone, as the pass engine samples it.
struct FixedState {
    ModelStatus status = ModelStatus::Ok;
    const char* reason = "";  // the model's own words when status is not Ok
    StateVector earth_fixed;  // km, km/s (the velocity in the turning frame)
};

struct SatState {
    ModelStatus status = ModelStatus::Ok;
    const char* reason = "";    // the model's own words when status is not Ok
    OrbitValues orbit;
    Vec3 inertial_km;           // the model's inertial frame (TEME for SGP4)
    Vec3 velocity_km_s;         // in the same frame
    double sidereal_angle = 0;  // rad: the Earth-fixed frame is the inertial one turned by it
    StateVector earth_fixed;    // km, km/s (the velocity in the turning frame)
    double radius_km = 0;       // from the Earth's centre
};

// Where the screens observe from: the station on the classic model's Earth
// and on the WGS-84 ellipsoid.
struct Site {
    StationGeometry classic;
    Observer modern;
};
Site make_site(const Station& st);
// A site from geodetic coordinates (degrees north, degrees east, metres);
// the classic model sees it as its station record would hold it.
Site make_site(double latitude_deg, double longitude_east_deg, double altitude_m);

// What the classic screens show of a satellite at a time.
struct SkyView {
    ModelStatus status = ModelStatus::Ok;
    const char* reason = "";
    OrbitValues orbit;
    float azimuth = 0, elevation = 0, ssp_west_lon = 0, ssp_lat = 0;  // degrees, as shown
    double azimuth_deg = 0, elevation_deg = 0;  // the same unrounded
    double ssp_lat_deg = 0, ssp_west_lon_deg = 0;
    double range_km = 0, height_km = 0;
};

class Propagator {
public:
    virtual ~Propagator() = default;
    virtual ModelKind kind() const = 0;
    // The year whose day-number scale the model runs on.
    virtual int epoch_full_year() const = 0;
    // The orbit values alone.
    virtual OrbitValues orbit_values(double day_number) const = 0;
    virtual SatState state(double day_number) const = 0;
    // What the screens show from the site.
    virtual SkyView view(double day_number, const Site& site) const = 0;
    // The range rate at that time, km/s (positive receding).
    virtual double range_rate(double day_number, const Site& site) const = 0;

    // The mean motion (revolutions per day) and eccentricity of the elements.
    virtual double mean_motion_rev_day() const = 0;
    virtual double eccentricity() const = 0;

    // The day number of a moment, and back.
    double day_number_at(UtcTime t) const;
    UtcTime time_of_day_number(double day_number) const;
    SatState state_at(UtcTime t) const { return state(day_number_at(t)); }
    // The Earth-fixed state at a moment (by default the one of state_at).
    virtual FixedState fixed_at(UtcTime t) const;
    // fixed_at for many moments at once: out[k] is fixed_at(times[k])
    // (out.size() == times.size()); SGP4 runs them in the vector lanes.
    virtual void fixed_states(std::span<const UtcTime> times, std::span<FixedState> out) const;
};

// The classic Kepler + J2 model; its per-satellite constants are made once.
class ClassicPropagator final : public Propagator {
public:
    explicit ClassicPropagator(const ClassicElements& el);
    ModelKind kind() const override { return ModelKind::Classic; }
    int epoch_full_year() const override;
    OrbitValues orbit_values(double day_number) const override;
    SatState state(double day_number) const override;
    SkyView view(double day_number, const Site& site) const override;
    // The symmetric difference of the model's range half a second either side.
    double range_rate(double day_number, const Site& site) const override;
    double mean_motion_rev_day() const override { return sat_.el.mean_motion; }
    double eccentricity() const override { return sat_.el.eccentricity; }

private:
    ClassicSatellite sat_;
};

// SGP4/SDP4 (WGS-72, the improved operation mode) on a full element set.
class Sgp4Propagator final : public Propagator {
public:
    explicit Sgp4Propagator(const ElementSet& e);
    ModelKind kind() const override { return ModelKind::Sgp4; }
    int epoch_full_year() const override { return epoch_year_; }
    OrbitValues orbit_values(double day_number) const override;
    SatState state(double day_number) const override;
    // Look angles from the WGS-84 station, the geodetic sub-satellite point.
    SkyView view(double day_number, const Site& site) const override;
    // The relative velocity along the line of sight.
    double range_rate(double day_number, const Site& site) const override;
    // Straight from the UTC time: the minutes since the epoch and the
    // sidereal angle from its microseconds.
    FixedState fixed_at(UtcTime t) const override;
    void fixed_states(std::span<const UtcTime> times, std::span<FixedState> out) const override;
    double mean_motion_rev_day() const override { return mean_motion_ * 1440.0 / (2 * 3.141592653589793); }
    double eccentricity() const override { return eccentricity_; }

private:
    OrbitValues orbit_values_of(const Sgp4Result& r, double minutes) const;
    Sgp4Model model_;
    int epoch_year_;
    double epoch_day_;
    int32_t rev_at_epoch_;
    double mean_anomaly_epoch_;  // rad
    double mean_motion_;         // rad/min
    double eccentricity_;
    double year_start_jd_;       // Julian date of 0h UTC 1 January of the epoch year
};

std::unique_ptr<Propagator> make_propagator(ModelKind kind, const ElementSet& e);

// The orbit values of a classic orbit state.
OrbitValues orbit_values_of(const ClassicSatellite& sat, const OrbitState& o);

}  // namespace zorp

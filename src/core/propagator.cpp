#include "core/propagator.h"

#include <cmath>

#include "core/calendar.h"
#include "core/constants.h"
#include "core/sgp4_batch.h"

namespace zorp {

const char* model_status_text(ModelStatus s) {
    switch (s) {
        case ModelStatus::Ok: return "";
        case ModelStatus::BadElements: return "bad elements";
        case ModelStatus::Decayed: return "decayed";
    }
    return "";
}


Site make_site(const Station& st) {
    Site s;
    s.classic = derive_station_geometry(st);
    // The station record's west longitude as an east longitude of -180..180.
    double east = -double(st.west_longitude);
    east = std::fmod(east, 360.0);
    if (east > 180) east -= 360;
    if (east <= -180) east += 360;
    s.modern = make_observer(double(st.latitude), east, double(st.height_m));
    return s;
}

Site make_site(double latitude_deg, double longitude_east_deg, double altitude_m) {
    Site s;
    Station st;
    double west = -longitude_east_deg;
    if (west < 0) west += 360;
    st.west_longitude = float(west);
    st.latitude = float(latitude_deg);
    const double h = std::nearbyint(altitude_m);
    st.height_m = int16_t(h < -32768 ? -32768 : h > 32767 ? 32767 : h);
    s.classic = derive_station_geometry(st);
    s.modern = make_observer(latitude_deg, longitude_east_deg, altitude_m);
    return s;
}

double Propagator::day_number_at(UtcTime t) const {
    return double(t.us - year_start(epoch_full_year()).us) / double(kMicrosPerDay) + 1.0;
}

FixedState Propagator::fixed_at(UtcTime t) const {
    const SatState s = state_at(t);
    return FixedState{s.status, s.reason, s.earth_fixed};
}

void Propagator::fixed_states(std::span<const UtcTime> times, std::span<FixedState> out) const {
    for (size_t k = 0; k < times.size(); ++k) out[k] = fixed_at(times[k]);
}

UtcTime Propagator::time_of_day_number(double day_number) const {
    return UtcTime{year_start(epoch_full_year()).us + int64_t(std::llround((day_number - 1.0) * double(kMicrosPerDay)))};
}

OrbitValues orbit_values_of(const ClassicSatellite& sat, const OrbitState& o) {
    OrbitValues v;
    v.orbit_number = o.orbit_number;
    v.phase = o.phase;
    v.mean_anomaly = o.mean_anomaly_now;
    v.arg_perigee = o.arg_perigee_now;
    v.raan = o.raan_now;
    v.semi_major_axis = sat.semi_major_axis;
    return v;
}

// ---- The classic model ------------------------------------------------------------

namespace {
// GM of the Earth in km^3/s^2 as the classic model has it (k_axis is GM in
// km^3 per (day / 2 pi)^2).
const double kClassicGm = k_axis * (two_pi / 86400) * (two_pi / 86400);
// The Earth's turn, rad/s, at the classic model's sidereal rate.
const double kClassicEarthRate = sidereal_rate * two_pi / 86400;
}  // namespace

ClassicPropagator::ClassicPropagator(const ClassicElements& el) : sat_(make_classic_satellite(el)) {}

int ClassicPropagator::epoch_full_year() const { return full_year(sat_.el.epoch_year); }

OrbitValues ClassicPropagator::orbit_values(double day_number) const {
    return orbit_values_of(sat_, update_orbit_state(sat_, day_number));
}

SatState ClassicPropagator::state(double day_number) const {
    SatState s;
    const OrbitState o = update_orbit_state(sat_, day_number);
    const PositionState p = satellite_position(sat_, o, day_number);
    s.orbit = orbit_values_of(sat_, o);
    s.inertial_km = p.sat_inertial;
    s.sidereal_angle = p.sidereal_angle;
    s.earth_fixed.position_km = p.sat_earth_fixed;
    s.radius_km = p.sat_radius;
    // The Keplerian velocity in the orbit plane (the slow drifts of node and
    // perigee left out), then turned like the position.
    const double a = sat_.semi_major_axis;
    const double f = p.sat_radius > 0 ? std::sqrt(kClassicGm * a) / p.sat_radius : 0;
    const double vx = -f * p.sin_ecc, vy = f * sat_.sqrt_one_minus_e2 * p.cos_ecc;
    s.velocity_km_s = {vx * o.p_vec.x + vy * o.q_vec.x, vx * o.p_vec.y + vy * o.q_vec.y,
                       vx * o.p_vec.z + vy * o.q_vec.z};
    const double c = std::cos(p.sidereal_angle), sn = std::sin(p.sidereal_angle);
    const Vec3& v = s.velocity_km_s;
    const Vec3& r = p.sat_earth_fixed;
    s.earth_fixed.velocity_km_s = {v.x * c + v.y * sn + kClassicEarthRate * r.y,
                                   -v.x * sn + v.y * c - kClassicEarthRate * r.x, v.z};
    return s;
}

SkyView ClassicPropagator::view(double day_number, const Site& site) const {
    SkyView v;
    const OrbitState o = update_orbit_state(sat_, day_number);
    const PositionState p = satellite_position(sat_, o, day_number);
    const LookAngles la = compute_look(p, site.classic);
    v.orbit = orbit_values_of(sat_, o);
    v.azimuth = la.azimuth;
    v.elevation = la.elevation;
    v.ssp_west_lon = la.ssp_west_lon;
    v.ssp_lat = la.ssp_lat;
    v.azimuth_deg = la.azimuth_deg;
    v.elevation_deg = la.elevation_deg;
    v.ssp_lat_deg = la.ssp_lat_deg;
    v.ssp_west_lon_deg = la.ssp_west_lon_deg;
    v.range_km = la.range_km;
    v.height_km = sat_height(p.sat_radius);
    return v;
}

double ClassicPropagator::range_rate(double day_number, const Site& site) const {
    const double h = 0.5 / 86400;
    const auto range = [&](double d) {
        const OrbitState o = update_orbit_state(sat_, d);
        return compute_look(satellite_position(sat_, o, d), site.classic).range_km;
    };
    const double plus = range(day_number + h);
    const double minus = range(day_number - h);
    return (plus - minus) / (2 * h * 86400);
}

// ---- SGP4/SDP4 ---------------------------------------------------------------------

namespace {

ModelStatus status_of(Sgp4Error e) {
    switch (e) {
        case Sgp4Error::None: return ModelStatus::Ok;
        case Sgp4Error::Decayed: return ModelStatus::Decayed;
        default: return ModelStatus::BadElements;
    }
}

double minutes_of(double day_number, double epoch_day) { return (day_number - epoch_day) * 1440.0; }

}  // namespace

Sgp4Propagator::Sgp4Propagator(const ElementSet& e)
    : model_(e),
      epoch_year_(e.epoch_year),
      epoch_day_(e.epoch_day),
      rev_at_epoch_(e.rev_at_epoch),
      mean_anomaly_epoch_(deg_to_rad(e.mean_anomaly)),
      mean_motion_(e.mean_motion * two_pi / 1440.0),
      eccentricity_(e.eccentricity),
      year_start_jd_(julian_date(year_start(e.epoch_year)).whole) {}

OrbitValues Sgp4Propagator::orbit_values_of(const Sgp4Result& r, double minutes) const {
    OrbitValues v;
    // The mean anomaly counted on from the epoch: the whole turns from the
    // mean motion, the fraction from the model's mean anomaly.
    const double m = r.mean.mean_anomaly;
    const double approx = mean_anomaly_epoch_ + mean_motion_ * minutes;
    const double turns = std::nearbyint((approx - m) / two_pi);
    const double revs = (m + turns * two_pi) / two_pi;  // since the start of the epoch's revolution
    const double whole = std::floor(revs);
    const double orbit = double(rev_at_epoch_) + whole;
    v.orbit_number = orbit >= -2147483648.0 && orbit <= 2147483647.0 ? int32_t(orbit) : 0;
    const double phase = std::floor(m / two_pi * 256);
    v.phase = phase >= 0 && phase <= 255 ? int16_t(phase) : int16_t(0);
    v.mean_anomaly = m;
    v.arg_perigee = rad_to_deg(r.mean.arg_perigee);
    v.raan = rad_to_deg(r.mean.raan);
    v.semi_major_axis = r.mean.semi_major_axis_km;
    return v;
}

OrbitValues Sgp4Propagator::orbit_values(double day_number) const {
    const double minutes = minutes_of(day_number, epoch_day_);
    const Sgp4Result r = model_.propagate(minutes);
    if (r.error != Sgp4Error::None) return {};
    return orbit_values_of(r, minutes);
}

SatState Sgp4Propagator::state(double day_number) const {
    SatState s;
    const double minutes = minutes_of(day_number, epoch_day_);
    const Sgp4Result r = model_.propagate(minutes);
    if (r.error != Sgp4Error::None) {
        s.status = status_of(r.error);
        s.reason = sgp4_error_text(r.error);
        return s;
    }
    s.orbit = orbit_values_of(r, minutes);
    s.inertial_km = r.position_km;
    s.velocity_km_s = r.velocity_km_s;
    const double days = day_number - 1.0;
    const double whole_days = std::floor(days);
    s.sidereal_angle = gmst_iau82(year_start_jd_ + whole_days, days - whole_days);
    s.earth_fixed = teme_to_earth_fixed(StateVector{r.position_km, r.velocity_km_s}, s.sidereal_angle);
    const Vec3& p = r.position_km;
    s.radius_km = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    return s;
}

SkyView Sgp4Propagator::view(double day_number, const Site& site) const {
    SkyView v;
    const SatState s = state(day_number);
    v.status = s.status;
    v.reason = s.reason;
    if (s.status != ModelStatus::Ok) return v;
    v.orbit = s.orbit;
    const Topocentric look = look_angles(site.modern, s.earth_fixed);
    const Geodetic sub = geodetic_of(s.earth_fixed.position_km);
    v.azimuth_deg = look.azimuth_deg;
    v.elevation_deg = look.elevation_deg;
    v.azimuth = float(look.azimuth_deg);
    v.elevation = float(look.elevation_deg);
    v.range_km = look.range_km;
    // West longitude above 0 up to 360, as the classic screens show it.
    const double east360 = sub.longitude_deg < 0 ? sub.longitude_deg + 360 : sub.longitude_deg;
    v.ssp_west_lon_deg = 360 - east360;
    v.ssp_lat_deg = sub.latitude_deg;
    v.ssp_west_lon = float(v.ssp_west_lon_deg);
    v.ssp_lat = float(sub.latitude_deg);
    v.height_km = sub.height_km;
    return v;
}

FixedState Sgp4Propagator::fixed_at(UtcTime t) const {
    const Observation ob = locate(model_, t);
    if (ob.error != Sgp4Error::None) return FixedState{status_of(ob.error), sgp4_error_text(ob.error), {}};
    return FixedState{ModelStatus::Ok, "", ob.earth_fixed};
}

void Sgp4Propagator::fixed_states(std::span<const UtcTime> times, std::span<FixedState> out) const {
    std::vector<Sgp4State> states(times.size());
    propagate_times(model_, times, states);
    for (size_t k = 0; k < times.size(); ++k) {
        const Sgp4State& s = states[k];
        out[k] = s.error == Sgp4Error::None ? FixedState{ModelStatus::Ok, "", s.earth_fixed}
                                            : FixedState{status_of(s.error), sgp4_error_text(s.error), {}};
    }
}

double Sgp4Propagator::range_rate(double day_number, const Site& site) const {
    const SatState s = state(day_number);
    if (s.status != ModelStatus::Ok) return 0;
    return look_angles(site.modern, s.earth_fixed).range_rate_km_s;
}

std::unique_ptr<Propagator> make_propagator(ModelKind kind, const ElementSet& e) {
    if (kind == ModelKind::Sgp4) return std::make_unique<Sgp4Propagator>(e);
    return std::make_unique<ClassicPropagator>(e.classic);
}

}  // namespace zorp

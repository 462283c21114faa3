/*
 * Answers the classic screens' questions about one satellite from either orbit model. The
 * constructor finds out which model it was given and keeps a typed pointer to a classic one, null
 * otherwise; orbit_values, view and range_rate branch on that pointer. A clock reading or a moment
 * first becomes a day number, which the classic branch hands straight to the model's functions and
 * the SGP4 branch turns back into a UtcTime. Both branches fill the same result structs.
 */
#include "core/classic_clock.h"

#include <cmath>

#include "core/classic_constants.h"

namespace zorp {

ClassicStation make_classic_station(const Station& st) {
    ClassicStation s;
    s.classic = derive_station_geometry(st);
    s.modern = make_observer(st);
    return s;
}

ClassicStation make_classic_station(double latitude_deg, double longitude_east_deg, double altitude_m) {
    ClassicStation s;
    Station st;
    double west = -longitude_east_deg;
    // One turn is added at most, so longitudes of -180 to 180 come out in 0 up to 360: 10 east
    // gives 350, and -75 gives 75.
    if (west < 0) west += 360;
    st.west_longitude = float(west);
    st.latitude = float(latitude_deg);
    const double h = std::nearbyint(altitude_m);
    // The station record holds whole metres in 16 bits, so the height is clamped first; converting
    // a double outside that range would be undefined.
    st.height_m = int16_t(h < -32768 ? -32768 : h > 32767 ? 32767 : h);
    s.classic = derive_station_geometry(st);
    // Takes the unrounded arguments, not st: a height of 120.4 m is 120 for the classic geometry
    // but stays 120.4 here.
    s.modern = make_observer(latitude_deg, longitude_east_deg, altitude_m);
    return s;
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

namespace {

// The screens' orbit values of a model's mean orbit (the SGP4 model's).
OrbitValues orbit_values_of(const MeanOrbit& m) {
    OrbitValues v;
    v.orbit_number = m.revolution;
    // Half a revolution, a mean anomaly of pi, gives 128. An anomaly of exactly 2 pi would give
    // 256, which the next line turns into 0, the same point of the orbit.
    const double phase = std::floor(m.mean_anomaly / two_pi * 256);
    v.phase = phase >= 0 && phase <= 255 ? int16_t(phase) : int16_t(0);
    v.mean_anomaly = m.mean_anomaly;
    v.arg_perigee = m.arg_perigee;
    v.raan = m.raan;
    v.semi_major_axis = m.semi_major_axis;
    return v;
}

int epoch_year_of(const Propagator& model) {
    // Any kind but Classic is cast to Sgp4Propagator unchecked, so a new ModelKind needs its own
    // branch here.
    if (model.kind() == ModelKind::Classic) return static_cast<const ClassicPropagator&>(model).epoch_full_year();
    return static_cast<const Sgp4Propagator&>(model).epoch_full_year();
}

}  // namespace

// The model is held by reference and must outlive the clock. The initialisers build on each other
// in the order the members are declared: epoch_year2_ reads classic_ and epoch_year_, and
// year_start_ reads epoch_year_.
ClassicClock::ClassicClock(const Propagator& model)
    : model_(model),
      classic_(model.kind() == ModelKind::Classic ? static_cast<const ClassicPropagator*>(&model) : nullptr),
      epoch_year_(epoch_year_of(model)),
      epoch_year2_(classic_ ? classic_->satellite().el.epoch_year : int16_t(epoch_year_ % 100)),
      year_start_(year_start(epoch_year_)) {}

double ClassicClock::day_number(const UtcClock& u) const {
    // A reading without a full year can only be counted by its two-digit year.
    if (u.year == 0) return day_number_of(u.year2, u.month, u.day, u.hour, u.minute, u.second, epoch_year2_);
    // The whole days from the full year by the Gregorian calendar: from 1957
    // to 2056 (where the two-digit year and the classic leap rule hold) the
    // very number day_number_of forms, beyond them the right one; the
    // fraction of the day in day_number_of's own order of operations.
    const int64_t whole = days_from_civil(u.year, u.month, u.day) - days_from_civil(epoch_year_, 1, 1) + 1;
    // 06:00 on 2 January of the epoch year gives 2 + 0.25 = 2.25. The reading's microseconds are
    // not counted, unlike in utc_time_of.
    return static_cast<double>(whole) + u.hour / 24.0 + u.minute / 1440.0 + u.second / 86400.0;
}

bool utc_time_of(const UtcClock& u, UtcTime& out) {
    // The month is checked before days_in_month is asked about it. Hour, minute and second are not
    // checked, and out keeps its old value on false.
    if (u.year == 0 || u.month < 1 || u.month > 12 || u.day < 1 || u.day > days_in_month(u.year, u.month))
        return false;
    out = utc_from_civil(CivilTime{u.year, u.month, u.day, u.hour, u.minute, 0}) + std::chrono::seconds{u.second} +
          std::chrono::microseconds{u.microsecond};
    return true;
}

double ClassicClock::day_number_at(UtcTime t) const {
    // 36 hours after the start of the year is 1.5 days, hence day number 2.5.
    return double((t - year_start_).count()) / double(kMicrosPerDay) + 1.0;
}

UtcTime ClassicClock::time_of_day_number(double day_number) const {
    return year_start_ + std::chrono::microseconds{saturated_micros((day_number - 1.0) * double(kMicrosPerDay), true)};
}

OrbitValues ClassicClock::orbit_values(double day_number) const {
    if (classic_) return orbit_values_of(classic_->satellite(), update_orbit_state(classic_->satellite(), day_number));
    const SatState s = model_.state(time_of_day_number(day_number));
    // A failed model yields all zeros with no sign of the failure; view carries the status and
    // reason.
    if (s.status != ModelStatus::Ok) return {};
    return orbit_values_of(s.mean);
}

SkyView ClassicClock::view(double day_number, const ClassicStation& station) const {
    SkyView v;
    if (classic_) {
        const ClassicSatellite& sat = classic_->satellite();
        const OrbitState o = update_orbit_state(sat, day_number);
        // Needs the same day number as the orbit state: the anomaly comes from o, the Earth's
        // rotation from day_number.
        const PositionState p = satellite_position(sat, o, day_number);
        const LookAngles la = compute_look(p, station.classic);
        v.orbit = orbit_values_of(sat, o);
        v.azimuth = la.azimuth;
        v.elevation = la.elevation;
        v.ssp_west_lon = la.ssp_west_lon;
        v.ssp_lat = la.ssp_lat;
        v.azimuth_deg = la.azimuth_deg;
        v.elevation_deg = la.elevation_deg;
        v.ssp_lat_deg = la.ssp_lat_deg;
        v.ssp_west_lon_deg = la.ssp_west_lon_deg;
        v.range_km = la.range_km;
        // Height above a sphere of the equatorial radius, whereas the SGP4 branch gives the
        // geodetic height.
        v.height_km = sat_height(p.sat_radius);
        return v;
    }
    const SatState s = model_.state(time_of_day_number(day_number));
    // Copied before the test, so a failed result still tells why while its values stay zero.
    v.status = s.status;
    v.reason = s.reason;
    if (s.status != ModelStatus::Ok) return v;
    v.orbit = orbit_values_of(s.mean);
    const Topocentric look = look_angles(station.modern, s.earth_fixed);
    const Geodetic sub = geodetic_of(s.earth_fixed.position_km);
    v.azimuth_deg = look.azimuth_deg;
    v.elevation_deg = look.elevation_deg;
    v.azimuth = float(look.azimuth_deg);
    v.elevation = float(look.elevation_deg);
    v.range_km = look.range_km;
    // West longitude above 0 up to 360, as the classic screens show it.
    const double east360 = sub.longitude_deg < 0 ? sub.longitude_deg + 360 : sub.longitude_deg;
    // Greenwich gives 360, not 0; a longitude of -75 becomes 285 and then 75.
    v.ssp_west_lon_deg = 360 - east360;
    v.ssp_lat_deg = sub.latitude_deg;
    v.ssp_west_lon = float(v.ssp_west_lon_deg);
    v.ssp_lat = float(sub.latitude_deg);
    v.height_km = sub.height_km;
    return v;
}

double ClassicClock::range_rate(double day_number, const ClassicStation& station) const {
    if (classic_) {
        const ClassicSatellite& sat = classic_->satellite();
        const double h = 0.5 / 86400;
        const auto range = [&](double d) {
            const OrbitState o = update_orbit_state(sat, d);
            return compute_look(satellite_position(sat, o, d), station.classic).range_km;
        };
        const double plus = range(day_number + h);
        const double minus = range(day_number - h);
        // The two ranges lie 2 * h * 86400 = 1 second apart, so the quotient is in km/s.
        return (plus - minus) / (2 * h * 86400);
    }
    const Sighting s = model_.look(time_of_day_number(day_number), station.modern);
    // A failed model also gives 0, the same as a satellite whose range is momentarily steady.
    return s.status == ModelStatus::Ok ? s.look.range_rate_km_s : 0;
}

}  // namespace zorp

// The classic screens' view of an orbit model: the day-number time scale of
// the element set's epoch year (1.0 is 0h UTC on 1 January of that year, the
// count going on across the years), read from the screens' two-digit-year
// clock by the classic calendar, and the values the screens print -- single
// precision "as shown" angles, the orbit number and the 0..255 phase. Only
// the classic screens (tracking, the map, the prediction report) use this;
// everything else asks a Propagator at a UtcTime.
#pragma once
#include <cstdint>

#include "core/calendar.h"
#include "core/observe.h"
#include "core/propagator.h"
#include "core/station.h"

namespace zorp {

// Where the classic screens observe from: the station on the classic model's
// Earth and on the WGS-84 ellipsoid (the SGP4 model's).
struct ClassicStation {
    StationGeometry classic;
    Observer modern;
};
ClassicStation make_classic_station(const Station& st);
// A station from geodetic coordinates (degrees north, degrees east, metres);
// the classic model sees it as its station record would hold it.
ClassicStation make_classic_station(double latitude_deg, double longitude_east_deg, double altitude_m);

// The orbit values the classic screens print, at one time.
struct OrbitValues {
    int32_t orbit_number = 0;
    int16_t phase = 0;            // 0..255: the fraction of the revolution since perigee
    double mean_anomaly = 0;      // rad, 0 up to 2 pi
    double arg_perigee = 0;       // degrees
    double raan = 0;              // degrees
    double semi_major_axis = 0;   // km
};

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

// One satellite's model on its day-number scale. A light view: it holds a
// reference to the model and may be made for every reading.
class ClassicClock {
public:
    explicit ClassicClock(const Propagator& model);

    // The year whose day-number scale the model runs on, and its two digits.
    int epoch_full_year() const { return epoch_year_; }
    // The day number of a reading of the screens' UTC clock, by the classic
    // calendar (no century rule, the two-digit year).
    double day_number(const UtcClock& utc) const;
    // The day number of a moment, and back (to the microsecond).
    double day_number_at(UtcTime t) const;
    UtcTime time_of_day_number(double day_number) const;

    OrbitValues orbit_values(double day_number) const;
    // What the screens show from the station: for the classic model its own
    // station geometry, for SGP4 the look angles from the WGS-84 station and
    // the geodetic sub-satellite point.
    SkyView view(double day_number, const ClassicStation& station) const;
    // The range rate at that time, km/s (positive receding): for the classic
    // model the symmetric difference of its range half a second either side,
    // for SGP4 the relative velocity along the line of sight.
    double range_rate(double day_number, const ClassicStation& station) const;

private:
    const Propagator& model_;
    const ClassicPropagator* classic_ = nullptr;  // the classic model, or none
    int epoch_year_ = 0;
    int16_t epoch_year2_ = 0;
    UtcTime year_start_;
};

// The moment of a reading of the screens' UTC clock (its full year, any from
// 1957 to 9999); false when the reading has no date of the calendar.
bool utc_time_of(const UtcClock& utc, UtcTime& out);

// The orbit values of a classic orbit state.
OrbitValues orbit_values_of(const ClassicSatellite& sat, const OrbitState& o);

}  // namespace zorp

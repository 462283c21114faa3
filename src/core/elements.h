// One satellite's element set as a value: what the element readers produce
// and what the orbit models are built from.
#pragma once
#include <cstdint>
#include <string>

namespace zorp {

// The fields the classic program reads from an element set, read its way
// (fixed columns, its own number scanner, a two-digit epoch year). The
// classic model runs on these and the classic screens print them.
struct ClassicElements {
    int16_t epoch_year = 0;   // two digits, 0..99
    double epoch_day = 0;     // day of the epoch year with fraction (1.0 = 0h UTC 1 January)
    double inclination = 0;   // degrees
    double raan = 0;          // right ascension of the ascending node, degrees
    double eccentricity = 0;  // 0 to below 1
    double arg_perigee = 0;   // degrees
    double mean_anomaly = 0;  // degrees
    double mean_motion = 0;   // revolutions per day
    int32_t epoch_orbit = 0;  // revolution number at the epoch
};

// A full element set in the units of the NORAD formats. The mean elements are
// SGP4's (Kozai mean motion, TEME of epoch).
struct ElementSet {
    std::string name;                      // satellite name (the catalogue number as text when none)
    int32_t catalog_number = 0;            // NORAD number; Alpha-5 "A0000" is 100000
    char classification = 'U';             // U, C or S
    std::string international_designator;  // e.g. "98067A" (TLE form) or "1998-067A" (OMM form)
    int element_set_number = 0;
    int ephemeris_type = 0;

    int epoch_year = 0;       // full year of the epoch, e.g. 2018
    double epoch_day = 0;     // day of that year with fraction, 1.0 = 0h UTC 1 January

    double inclination = 0;       // degrees
    double raan = 0;              // degrees
    double eccentricity = 0;      // dimensionless
    double arg_perigee = 0;       // degrees
    double mean_anomaly = 0;      // degrees
    double mean_motion = 0;       // revolutions per day
    double mean_motion_dot = 0;   // first derivative / 2, revolutions per day^2 (TLE line 1 field)
    double mean_motion_ddot = 0;  // second derivative / 6, revolutions per day^3
    double bstar = 0;             // drag term, 1 / Earth radii
    int32_t rev_at_epoch = 0;     // revolution number at the epoch
    // The NORAD fields above were read (false for a classic set whose element
    // lines the classic reader took but a full reading refused).
    bool has_full_elements = false;

    // The classic program's reading of the same set.
    ClassicElements classic;
};

}  // namespace zorp

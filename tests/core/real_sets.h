// Four real element sets of sample/ZORP.TLE that the model and
// observation checks share: the ISS and NOAA 19 (low orbits), a Molniya and
// a geostationary one. Their reference values come from
// tests/core/sgp4_reference_values.py, which uses the same lines.
#pragma once

namespace zorp::test {

inline const char* const kRealSets[][2] = {
    {"1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992",
     "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614"},
    {"1 33591U 09005A   18020.91958580  .00000107  00000-0  83477-4 0  9992",
     "2 33591  99.1238 356.1693 0014450  24.0615 336.1228 14.12247534461122"},
    {"1 08195U 75081A   18020.11717079  .00000613  00000-0  48520-3 0  9990",
     "2 08195  61.8340  64.8958 7506200 280.7056  10.1985  2.00802691310416"},
    {"1 41866U 16071A   18019.87773469 -.00000245  00000-0  00000-0 0  9992",
     "2 41866   0.0069 115.0916 0001074 269.6956 335.2025  1.00271237  4322"},
};

}  // namespace zorp::test

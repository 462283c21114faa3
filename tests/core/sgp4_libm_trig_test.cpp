// The inline trigonometry beside the C library's: the SGP4 sources built a
// second time with ZORP_LIBM_TRIG (the program sgp4_libm_positions) give
// the same positions on the verification cases within 1e-9 km.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "core/sgp4.h"
#include "formats/tle.h"

namespace zorp {
namespace {

// The verification element sets kept with the tests.
const char* const kVerificationSets = ZORP_SOURCE_DIR "/tests/core/fixtures/SGP4-VER.TLE";

TEST(Sgp4LibmTrig, BothBuildsGiveTheSamePositions) {
    // The element sets as this build reads them.
    std::ifstream in(kVerificationSets);
    ASSERT_TRUE(in) << kVerificationSets << " not found";
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    std::vector<ElementSet> sets;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("1 ", 0) != 0 || lines[i + 1].rfind("2 ", 0) != 0) continue;
        ElementSet e;
        ASSERT_TRUE(parse_tle_lines(lines[i].substr(0, 69), lines[i + 1].substr(0, 69), e).ok);
        sets.push_back(e);
        ++i;
    }
    ASSERT_EQ(sets.size(), 33u);

    const std::string command = std::string(ZORP_SGP4_LIBM_POSITIONS) + " " + kVerificationSets;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr) << command;
    char buf[512];
    size_t set_index = 0;
    int last_catalog = -1, rows = 0;
    std::set<int> cases;
    double worst = 0;
    std::map<int, double> worst_of;
    while (std::fgets(buf, sizeof buf, p)) {
        int catalog = 0, error = 0;
        double t, x, y, z, vx, vy, vz;
        ASSERT_EQ(std::sscanf(buf, "%d %la %d %la %la %la %la %la %la", &catalog, &t, &error, &x, &y, &z, &vx,
                              &vy, &vz),
                  9)
            << buf;
        if (catalog != last_catalog && rows > 0) ++set_index;
        last_catalog = catalog;
        ASSERT_LT(set_index, sets.size());
        ASSERT_EQ(sets[set_index].catalog_number, catalog);
        cases.insert(int(set_index));
        const Sgp4Result r = Sgp4Model(sets[set_index]).propagate(t);
        ++rows;
        ASSERT_EQ(int(r.error), error) << catalog << " t = " << t;
        const double d = std::max({std::fabs(r.position_km.x - x), std::fabs(r.position_km.y - y),
                                   std::fabs(r.position_km.z - z)});
        worst = std::max(worst, d);
        worst_of[catalog] = std::max(worst_of[catalog], d);
        // 33333 (eccentricity 0.995) passes perigee just before the model
        // fails for it: there Kepler's equation turns a sine's last digit
        // (2e-16) into a / (1 - e) times as much, 7e-10 km.
        EXPECT_LE(d, catalog == 33333 ? 2e-9 : 1e-9) << catalog << " t = " << t;
    }
    ASSERT_EQ(pclose(p), 0) << command;
    EXPECT_EQ(cases.size(), 33u);
    EXPECT_GT(rows, 600);
    // Two different builds (the same bits everywhere would mean the second
    // one did not take the library's), unless this one takes them too.
    if (!kLibmTrig) {
        EXPECT_GT(worst, 0.0);
    }
    std::printf("libm trigonometry: %d rows, worst position difference %.3g km\n", rows, worst);
}

}  // namespace
}  // namespace zorp

// The SGP4/SDP4 model against the standard verification cases: the element
// sets of SGP4-VER.TLE and the positions and velocities of tcppver.out, kept
// in tests/core/fixtures (where they come from: the README there).
//
// tcppver.out was made in the improved operation mode ('i'): run as a black
// box over every printed time, python3-sgp4 in mode 'i' agrees with it within
// 1.2e-7 km, while in mode 'a' case 23599 (a low-inclination deep-space orbit
// where the two modes choose the Lyddane node quadrant differently) is 0.96 km off.
#include "core/sgp4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/tle.h"

namespace zorp {
namespace {

const char* const kDataDir = ZORP_SOURCE_DIR "/tests/core/fixtures/";

struct VerificationCase {
    std::string line1, line2;
    int catalog = 0;
    double start = 0, stop = 0, step = 0;  // minutes, after column 69 of line 2
};

struct Row {
    double t;
    Vec3 r, v;
};

struct ExpectedCase {
    int catalog = 0;
    std::vector<Row> rows;
};

bool read_lines(const std::string& path, std::vector<std::string>& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return true;
}

std::vector<VerificationCase> read_cases(const std::vector<std::string>& lines) {
    std::vector<VerificationCase> cases;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("1 ", 0) != 0 || lines[i + 1].rfind("2 ", 0) != 0) continue;
        VerificationCase c;
        c.line1 = lines[i].substr(0, 69);
        c.line2 = lines[i + 1].substr(0, 69);
        c.catalog = std::stoi(lines[i].substr(2, 5));
        std::istringstream extra(lines[i + 1].substr(69));
        extra >> c.start >> c.stop >> c.step;
        cases.push_back(c);
        ++i;
    }
    return cases;
}

std::vector<ExpectedCase> read_expected(const std::vector<std::string>& lines) {
    std::vector<ExpectedCase> out;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string a, b;
        if (line.find("xx") != std::string::npos) {
            in >> a;
            out.push_back(ExpectedCase{std::stoi(a), {}});
            continue;
        }
        Row r;
        if (!out.empty() && (in >> r.t >> r.r.x >> r.r.y >> r.r.z >> r.v.x >> r.v.y >> r.v.z))
            out.back().rows.push_back(r);
    }
    return out;
}

// The times the verification run visits after the epoch: the start, then on
// by the step, the stop last (also when off the step), each after the first
// taken once.
std::vector<double> case_times(const VerificationCase& c) {
    std::vector<double> times{0.0};
    double t = c.start;
    if (std::fabs(t) > 1.0e-8) t -= c.step;
    while (t < c.stop) {
        t += c.step;
        if (t > c.stop) t = c.stop;
        times.push_back(t);
    }
    return times;
}

// The cases built to fail. tcppver.out only stops printing where the run met
// the error; the code there (the same numbering) is what python3-sgp4 reports
// at that time in mode 'i'.
struct Failure {
    int catalog;
    double start;  // to tell the two runs of 20413 apart
    bool at_init;  // the elements are refused (the printed t = 0 line is stale)
    double t;
    Sgp4Error error;
};
const Failure kFailures[] = {
    {22312, 54.2028672, false, 494.2028672, Sgp4Error::MeanEccentricity},
    {28350, 0.0, false, 1560.0, Sgp4Error::MeanEccentricity},
    {28872, 0.0, false, 55.0, Sgp4Error::Decayed},
    {29141, 0.0, false, 440.0, Sgp4Error::Decayed},
    {33333, 0.0, false, 25.0, Sgp4Error::SemiLatusRectum},
    {33334, 0.0, true, 0.0, Sgp4Error::PerturbedEccentricity},
    {20413, 1844000.0, false, 1844345.0, Sgp4Error::Decayed},
};

class Sgp4Verification : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> tle, out;
        ASSERT_TRUE(read_lines(std::string(kDataDir) + "SGP4-VER.TLE", tle) &&
                    read_lines(std::string(kDataDir) + "tcppver.out", out))
            << "verification data not found in " << kDataDir;
        cases_ = read_cases(tle);
        expected_ = read_expected(out);
    }
    std::vector<VerificationCase> cases_;
    std::vector<ExpectedCase> expected_;
};

TEST_F(Sgp4Verification, EveryCaseAgreesWithTheExpectedOutput) {
    ASSERT_EQ(cases_.size(), 33u);
    ASSERT_EQ(expected_.size(), cases_.size());
    double worst_r = 0, worst_v = 0;
    int rows_checked = 0, deep = 0;
    for (size_t i = 0; i < cases_.size(); ++i) {
        const VerificationCase& c = cases_[i];
        const ExpectedCase& x = expected_[i];
        ASSERT_EQ(c.catalog, x.catalog);
        SCOPED_TRACE("case " + std::to_string(c.catalog));
        ElementSet e;
        const TleResult read = parse_tle_lines(c.line1, c.line2, e);
        ASSERT_TRUE(read.ok) << read.error.reason;
        const Sgp4Model model(e, Sgp4Model::OpsMode::Improved);
        deep += model.deep_space();

        const Failure* failure = nullptr;
        for (const Failure& f : kFailures)
            if (f.catalog == c.catalog && f.start == c.start) failure = &f;
        if (failure && failure->at_init) {
            EXPECT_EQ(model.init_error(), failure->error);
            EXPECT_EQ(model.propagate(0.0).error, failure->error);
            EXPECT_EQ(model.propagate(c.stop).error, failure->error);
            continue;
        }
        ASSERT_EQ(model.init_error(), Sgp4Error::None);

        // Every printed row agrees; the rows are the visited times in order.
        const std::vector<double> times = case_times(c);
        ASSERT_LE(x.rows.size(), times.size());
        for (size_t k = 0; k < x.rows.size(); ++k) {
            const Row& row = x.rows[k];
            ASSERT_NEAR(row.t, times[k], 1e-6);
            const Sgp4Result r = model.propagate(row.t);
            ASSERT_EQ(r.error, Sgp4Error::None) << "t = " << row.t;
            const double dr = std::max({std::fabs(r.position_km.x - row.r.x), std::fabs(r.position_km.y - row.r.y),
                                        std::fabs(r.position_km.z - row.r.z)});
            const double dv = std::max({std::fabs(r.velocity_km_s.x - row.v.x), std::fabs(r.velocity_km_s.y - row.v.y),
                                        std::fabs(r.velocity_km_s.z - row.v.z)});
            EXPECT_LE(dr, 2e-7) << "t = " << row.t;
            EXPECT_LE(dv, 2e-7) << "t = " << row.t;
            worst_r = std::max(worst_r, dr);
            worst_v = std::max(worst_v, dv);
            ++rows_checked;
        }
        // Where the rows stop early, the next visited time is the failure.
        if (failure) {
            ASSERT_LT(x.rows.size(), times.size());
            EXPECT_NEAR(times[x.rows.size()], failure->t, 1e-6);
            const Sgp4Result r = model.propagate(times[x.rows.size()]);
            EXPECT_EQ(r.error, failure->error) << sgp4_error_text(r.error);
            EXPECT_EQ(r.position_km.x, 0.0);
        } else {
            EXPECT_EQ(x.rows.size(), times.size());
        }
    }
    EXPECT_EQ(rows_checked, 666);  // all of tcppver.out but the stale line of 33334
    EXPECT_EQ(deep, 24);
    std::printf("verification: %d rows, worst position %.3g km, velocity %.3g km/s\n", rows_checked,
                worst_r, worst_v);
}

// The resonance integration runs from the epoch on every call: a state does
// not depend on what was asked before, in whatever order.
TEST_F(Sgp4Verification, ResultsDoNotDependOnEarlierCalls) {
    for (const VerificationCase& c : cases_) {
        if (c.catalog != 8195 && c.catalog != 24208 && c.catalog != 26900) continue;
        ElementSet e;
        ASSERT_TRUE(parse_tle_lines(c.line1, c.line2, e).ok);
        const Sgp4Model model(e);
        const double times[] = {9400.0, -1440.0, 30000.0, 25.0, 80000.0, 9400.0, 700.0, -30000.0};
        std::map<double, Vec3> first;
        for (double t : times) first[t] = Sgp4Model(e).propagate(t).position_km;
        for (int pass = 0; pass < 2; ++pass)
            for (double t : times) {
                const Vec3 p = model.propagate(t).position_km;
                EXPECT_EQ(p.x, first[t].x) << c.catalog << " t = " << t;
                EXPECT_EQ(p.y, first[t].y);
                EXPECT_EQ(p.z, first[t].z);
            }
    }
}

}  // namespace
}  // namespace zorp

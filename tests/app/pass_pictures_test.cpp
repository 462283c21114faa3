// The pictures' inputs: the night at a station against the published civil
// twilight times, the local time labels, and a pass's sky track sampled from
// the model from its AOS to its LOS.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/pass_pictures.h"
#include "formats/element_reader.h"
#include "formats/data_files.h"

namespace zorp {
namespace {

UtcTime at(int y, int mo, int d, int h, int mi) { return utc_from_civil(CivilTime{y, mo, d, h, mi, 0}); }

TEST(PassPictures, NightAtMunichInJanuary) {
    // Munich (48.15 N, 11.58 E) on 20/21 January 2018: civil dusk about
    // 17:24 CET (16:24 UTC), civil dawn about 07:22 CET (06:22 UTC), as the
    // almanacs give them; within ten minutes.
    const Observer munich = make_observer(48.15, 11.58, 520);
    const auto nights = night_spans(munich, at(2018, 1, 20, 12, 0), at(2018, 1, 21, 12, 0));
    ASSERT_EQ(nights.size(), 1u);
    EXPECT_NEAR(seconds_between(at(2018, 1, 20, 16, 24), nights[0].first), 0, 600);
    EXPECT_NEAR(seconds_between(at(2018, 1, 21, 6, 22), nights[0].second), 0, 600);
    // A window that starts and ends in the dark: two spans cut at its edges.
    const auto cut = night_spans(munich, at(2018, 1, 20, 2, 0), at(2018, 1, 20, 22, 0));
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].first, at(2018, 1, 20, 2, 0));
    EXPECT_EQ(cut[1].second, at(2018, 1, 20, 22, 0));
    // Midsummer at 78 N: no night at all.
    EXPECT_TRUE(night_spans(make_observer(78.2, 15.6, 0), at(2018, 6, 21, 0, 0), at(2018, 6, 22, 0, 0)).empty());
}

TEST(PassPictures, LocalTimeLabels) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    EXPECT_EQ(local_time_label(at(2018, 1, 20, 1, 34), false), "02:34");
    EXPECT_EQ(local_time_label(add_seconds(at(2018, 7, 1, 23, 59), 30), true), "01:59:30");  // summer time
    EXPECT_EQ(utc_time_label(at(2018, 1, 20, 1, 34), false), "01:34");
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(PassPictures, TrackFromAosToLos) {
    std::string text;
    ASSERT_EQ(read_whole_file(std::string(ZORP_SOURCE_DIR) + "/sample/ZORP.TLE", text).result, ReadResult::Ok);
    const ElementFileResult r = read_element_text(text, "ZORP.TLE");
    const ElementSet* iss = nullptr;
    for (const ElementSet& e : r.sets)
        if (e.catalog_number == 25544) iss = &e;
    ASSERT_NE(iss, nullptr);
    const auto model = make_propagator(ModelKind::Sgp4, *iss);
    const Observer station = make_observer(48.15, 11.58, 520);
    PassWindow w;
    w.from = at(2018, 1, 20, 1, 0);
    w.to = at(2018, 1, 20, 2, 30);
    w.min_elevation_deg = 10;
    const std::vector<Observer> stations{station};
    const SatellitePasses found = find_passes(*model, stations, w, w.from, w.to);
    ASSERT_EQ(found.passes.size(), 1u);
    const Pass& p = found.passes[0];
    const SkyPlotPass plot = sky_plot_pass(*model, station, "ISS", "DL0ABC", p, 10);
    ASSERT_GT(plot.track.size(), 10u);
    EXPECT_EQ(plot.track.front().time, p.aos.time);
    EXPECT_EQ(plot.track.back().time, p.los.time);
    EXPECT_NEAR(plot.track.front().elevation_deg, 10, 0.01);
    EXPECT_NEAR(plot.track.back().elevation_deg, 10, 0.01);
    EXPECT_NEAR(plot.track.front().azimuth_deg, p.aos.azimuth_deg, 0.01);
    // Every 10 s, and the culmination between two of them.
    EXPECT_EQ(plot.track.size(), size_t(std::ceil(seconds_between(p.aos.time, p.los.time) / 10)) + 2);
    double highest = 0;
    int off_grid = 0;
    for (size_t i = 0; i < plot.track.size(); ++i) {
        highest = std::max(highest, plot.track[i].elevation_deg);
        const double since = seconds_between(p.aos.time, plot.track[i].time);
        if (i + 1 < plot.track.size() && std::fabs(since / 10 - std::round(since / 10)) > 1e-6) ++off_grid;
        if (i > 0) {
            EXPECT_LT(plot.track[i - 1].time, plot.track[i].time);
        }
    }
    EXPECT_EQ(off_grid, 1);
    // A pass near the zenith: 10 s samples alone would miss its top by degrees.
    EXPECT_NEAR(highest, p.max.elevation_deg, 0.01);
    EXPECT_EQ(plot.min_elevation_deg, 10);
}

}  // namespace
}  // namespace zorp

namespace zorp {
namespace {

TEST(PassPictures, PlanTimelineRowsPerAntenna) {
    const UtcTime from = utc_from_civil(CivilTime{2018, 1, 20, 12, 0, 0});
    const UtcTime to = add_seconds(from, 86400);
    const Observer munich = make_observer(48.15, 11.58, 520);
    const std::vector<PlanBar> bars = {
        {0, "ISS", add_seconds(from, 3600), add_seconds(from, 4200), 60, true},
        {1, "NOAA 19", add_seconds(from, 7200), add_seconds(from, 8000), 20, false},
        {5, "NOWHERE", from, to, 10, true},  // no such antenna: left out
    };
    const TimelineInput t = plan_timeline({"dish", "yagi"}, bars, from, to, &munich);
    ASSERT_EQ(t.rows, (std::vector<std::string>{"dish", "yagi"}));
    ASSERT_EQ(t.bars.size(), 2u);
    EXPECT_FALSE(t.bars[0].hollow);
    EXPECT_TRUE(t.bars[1].hollow);
    EXPECT_EQ(t.bars[1].row, 1);
    EXPECT_EQ(t.bars[1].label, "NOAA 19");
    EXPECT_EQ(t.nights.size(), 1u);  // the night of the 20th to the 21st
    EXPECT_TRUE(plan_timeline({"dish"}, {}, from, to, nullptr).nights.empty());
}

}  // namespace
}  // namespace zorp

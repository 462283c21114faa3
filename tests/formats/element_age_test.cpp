#include "formats/element_age.h"

#include <gtest/gtest.h>

namespace zorp {
namespace {

ElementSet set_at(int year, double day) {
    ElementSet e;
    e.epoch_year = year;
    e.epoch_day = day;
    return e;
}

UtcTime at(const char* iso) {
    UtcTime t;
    EXPECT_TRUE(parse_iso8601(iso, t)) << iso;
    return t;
}

TEST(ElementAge, DaysFromTheEpoch) {
    struct Case {
        int year;
        double day;
        const char* time;
        double age;
    };
    const Case cases[] = {
        {2018, 1.0, "2018-01-01T00:00:00Z", 0},
        {2018, 1.5, "2018-01-15T12:00:00Z", 14},       // day 1.5 is noon on 1 January
        {2017, 365.75, "2018-01-01T06:00:00Z", 0.5},   // 18h on 31 December, across the year's end
        {2016, 366.0, "2017-01-01T00:00:00Z", 1},      // a leap year's last day
        {2018, 20.0, "2018-01-19T00:00:00Z", -1},      // an epoch after the time
    };
    for (const Case& k : cases) EXPECT_NEAR(element_age_days(set_at(k.year, k.day), at(k.time)), k.age, 1e-9) << k.time;
}

TEST(ElementAge, OldSetsAndTheWarning) {
    const std::vector<ElementSet> sets = {set_at(2018, 1), set_at(2017, 300), set_at(2018, 19), set_at(2017, 1)};
    const UtcTime t = at("2018-01-20T00:00:00Z");
    const OldSets old = find_old_sets(sets, {0, 1, 2}, t, 14);  // set 3 not chosen
    EXPECT_EQ(old.old, (std::vector<size_t>{0, 1}));
    EXPECT_NEAR(old.oldest_days, 19 + 365 - 299, 1e-9);
    EXPECT_EQ(old_sets_warning(old, 3, 14),
              "2 of 3 element sets are older than 14 days at the window's start (the oldest 85.0 days); "
              "run zorp90 update");
    EXPECT_EQ(old_sets_line(old, 3, 14), "2 of 3 sets older than 14 days (the oldest 85 days): run zorp90 update");
    // Exactly the limit is not older than it.
    EXPECT_TRUE(find_old_sets(sets, {0}, at("2018-01-15T00:00:00Z"), 14).old.empty());
    EXPECT_EQ(old_sets_warning(find_old_sets(sets, {2}, t, 14), 1, 14), "");
}

}  // namespace
}  // namespace zorp

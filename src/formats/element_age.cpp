/*
 * Measures element sets' ages against a given time and words the result for the user.
 * find_old_sets gathers the indices and the greatest age; the two text functions only format them,
 * and return an empty string when nothing is old.
 */
#include "formats/element_age.h"

#include <cstdio>

namespace zorp {

double element_age_days(const ElementSet& e, UtcTime t) {
    // Day 1.0 is the start of 1 January, hence the subtraction: day 32.5 is 31.5 days into the
    // year, noon on 1 February.
    const UtcTime epoch = add_seconds(year_start(e.epoch_year), (e.epoch_day - 1.0) * 86400.0);
    return seconds_between(epoch, t) / 86400.0;
}

OldSets find_old_sets(const std::vector<ElementSet>& sets, const std::vector<size_t>& chosen, UtcTime t,
                      double max_days) {
    OldSets r;
    for (size_t i : chosen) {
        const double age = element_age_days(sets[i], t);
        // A set exactly max_days old is not yet old.
        if (age > max_days) {
            r.old.push_back(i);
            if (age > r.oldest_days) r.oldest_days = age;
        }
    }
    return r;
}

std::string old_sets_warning(const OldSets& found, size_t of, double max_days) {
    if (found.old.empty()) return {};
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "%zu of %zu element sets are older than %g days at the window's start (the oldest %.1f days); "
                  "run zorp90 update",
                  found.old.size(), of, max_days, found.oldest_days);
    return buf;
}

std::string old_sets_line(const OldSets& found, size_t of, double max_days) {
    if (found.old.empty()) return {};
    char buf[256];
    std::snprintf(buf, sizeof buf, "%zu of %zu sets older than %g days (the oldest %.0f days): run zorp90 update",
                  found.old.size(), of, max_days, found.oldest_days);
    return buf;
}

}  // namespace zorp

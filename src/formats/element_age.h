// How old element sets are at a time, and the warning that says so.
#pragma once
#include <string>
#include <vector>

#include "core/elements.h"
#include "core/time.h"

namespace zorp {

// The default limit: sets older than this at the window's start are old.
inline constexpr double kMaxElementAgeDays = 14;

// Days from the set's epoch to t (negative for an epoch after t).
double element_age_days(const ElementSet& e, UtcTime t);

struct OldSets {
    std::vector<size_t> old;  // the indices of the sets older than the limit, in list order
    double oldest_days = 0;   // the age of the oldest of them
};

// The sets among `chosen` (indices into sets) older than max_days at t.
OldSets find_old_sets(const std::vector<ElementSet>& sets, const std::vector<size_t>& chosen, UtcTime t,
                      double max_days);

// "3 of 17 element sets are older than 14 days at the window's start (the
// oldest 3253.4 days); run zorp90 update"; "" when none is.
std::string old_sets_warning(const OldSets& found, size_t of, double max_days);
// The same for the interactive program's start-up, within 80 columns: "3 of
// 17 sets older than 14 days (the oldest 3253 days): run zorp90 update".
std::string old_sets_line(const OldSets& found, size_t of, double max_days);

}  // namespace zorp

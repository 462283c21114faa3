// The catalogue the update builds (every element set fetched, the newest of
// each catalogue number, as a three-line file) and what it does to the
// interactive program's element file: its sets renewed in place, or a new
// choice of satellites.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/elements.h"

namespace zorp {

inline constexpr std::string_view kCatalogueFile = "catalogue.tle";

// True when set a has the later epoch.
bool epoch_later(const ElementSet& a, const ElementSet& b);

// The newest set of each catalogue number (of two sets with one epoch, the
// later in the list), ordered by catalogue number.
std::vector<ElementSet> newest_of_each(std::vector<ElementSet> sets);

struct RefreshResult {
    std::string text;                  // the element file with its sets renewed
    int sets = 0;                      // element line pairs in the file
    int renewed = 0;                   // replaced by a newer set
    std::vector<std::string> missing;  // names of the sets the catalogue lacks
};

// Each set of an element file replaced by the catalogue's set of the same
// catalogue number when that one is newer: the name lines, the order, the
// line ends and everything else in the file stay as they are.
RefreshResult refresh_element_text(std::string_view old_text, const std::vector<ElementSet>& catalogue);

// A new element file for the interactive program: the catalogue's sets that
// the selections name (formats/selection.h), in the order named, at most
// `capacity`, with CR LF line ends as the classic file has. False with the
// reason for a selection that names nothing or several, or too many sets.
bool watch_text(const std::vector<ElementSet>& catalogue, const std::vector<std::string>& sels, int capacity,
                std::string& text, std::string& error);

}  // namespace zorp

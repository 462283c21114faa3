// Satellites as operators name them: by catalogue number, by the whole name,
// by a designation the name carries ("AO-91" for "FOX-1B (AO-91)", "ZARYA"
// and "ISS" for "ISS (ZARYA)"), or by a unique beginning of any of these.
// One rule for the command line's --sat and --track, the element display and
// the tracking screen's choice; the prediction dialogue asks for the exact
// name (NameRule::ExactName).
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/elements.h"

namespace zorp {

enum class NameRule {
    Designations,  // number, whole name, designation, unique beginning
    ExactName,     // the whole name only
};

enum class ChoiceOutcome { Found, Ambiguous, Unknown };

struct SatelliteChoice {
    ChoiceOutcome outcome = ChoiceOutcome::Unknown;
    // Found: the sets named, in list order (every set of the catalogue number
    // or sharing the name found; the first is the one to follow).
    std::vector<size_t> sets;
    // Ambiguous: the different names the answer fits, in list order.
    // Unknown: names that contain the answer somewhere (a hint), at most 20.
    std::vector<std::string> names;
    bool by_beginning = false;  // Ambiguous: the answer begins several names
};

// The names a satellite answers to besides its whole name: the name without
// a status mark in brackets ("NOAA 1" for "NOAA 1 [-]"), without its
// parenthesised part ("ISS" for "ISS (ZARYA)"), each part in parentheses, and
// each part after a slash of two characters or more; upper case, trimmed.
std::vector<std::string> designations_of(std::string_view name);

// The choice an answer makes among `count` sets (set_at gives each). Case and
// blanks around the answer and the names do not matter. In order: a whole
// number is a catalogue number (when a set has it); then a whole name; then a
// designation; then a unique beginning of a name or designation. Several sets
// of one name count as one satellite.
SatelliteChoice choose_satellite(size_t count, const std::function<const ElementSet&(size_t)>& set_at,
                                 std::string_view answer, NameRule rule = NameRule::Designations);
SatelliteChoice choose_satellite(const std::vector<ElementSet>& sets, std::string_view answer,
                                 NameRule rule = NameRule::Designations);

// The message for a choice that found nothing: "\"FOX\" is the beginning of
// 3 names: A, B, C", "\"ISS\" names 2 satellites: ...", "\"X\": no such
// satellite (names containing it: ...)".
std::string choice_error(std::string_view answer, const SatelliteChoice& choice);

// The sets that several selections name together, in list order (all of them
// for no selection). False with choice_error's message for the first
// selection that names nothing or is ambiguous.
bool select_satellites(const std::vector<ElementSet>& sets, const std::vector<std::string>& sels,
                       std::vector<size_t>& out, std::string& error);

}  // namespace zorp

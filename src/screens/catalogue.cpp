/*
 * Pairs each element set with its propagator and turns a typed answer into a satellite number.
 */
#include <utility>

#include "core/text.h"
#include "screens/program.h"

namespace zorp {

Catalogue make_catalogue(std::vector<ElementSet> sets, ModelKind model) {
    Catalogue cat;
    cat.sats.reserve(sets.size());
    for (ElementSet& e : sets) {
        Satellite s;
        // Must come before the move below, which may empty e.
        s.model = make_propagator(model, e);
        s.elements = std::move(e);
        cat.sats.push_back(std::move(s));
    }
    return cat;
}

int choose_satellite(const Catalogue& cat, std::string_view answer, NameRule rule, SatelliteChoice* choice) {
    SatelliteChoice c = choose_satellite(
        size_t(cat.count()), [&](size_t i) -> const ElementSet& { return cat.sats[i].elements; }, answer, rule);
    // Satellites count from 1, so index 0 becomes 1 and a result of 0 means any outcome but Found.
    const int sat = c.outcome == ChoiceOutcome::Found ? int(c.sets.front()) + 1 : 0;
    if (choice) *choice = std::move(c);
    return sat;
}

}  // namespace zorp

#include <utility>

#include "core/text.h"
#include "screens/program.h"

namespace zorp {

Catalogue make_catalogue(std::vector<ElementSet> sets, ModelKind model) {
    Catalogue cat;
    cat.sats.reserve(sets.size());
    for (ElementSet& e : sets) {
        Satellite s;
        s.model = make_propagator(model, e);
        s.elements = std::move(e);
        cat.sats.push_back(std::move(s));
    }
    return cat;
}

int find_satellite(const Catalogue& cat, std::string_view answer_upper) {
    for (int i = 1; i <= cat.count(); ++i)
        if (to_upper(trim(cat.at(i).sat_name())) == answer_upper) return i;
    return 0;
}

int find_satellite_or_prefix(const Catalogue& cat, std::string_view answer_upper) {
    if (const int exact = find_satellite(cat, answer_upper)) return exact;
    if (answer_upper.empty()) return 0;
    int found = 0;
    std::string found_name;
    for (int i = 1; i <= cat.count(); ++i) {
        const std::string name = to_upper(trim(cat.at(i).sat_name()));
        if (name.compare(0, answer_upper.size(), answer_upper) != 0) continue;
        if (found == 0) {
            found = i;
            found_name = name;
        } else if (name != found_name) {
            return 0;  // the beginning of two different names
        }
    }
    return found;
}

}  // namespace zorp

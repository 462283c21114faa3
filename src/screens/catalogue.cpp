#include <utility>

#include "core/text.h"
#include "screens/program.h"

namespace zorp {

Catalogue make_catalogue(std::vector<ElementSet> sets) {
    Catalogue cat;
    cat.sats.reserve(sets.size());
    for (ElementSet& e : sets) {
        Satellite s;
        s.model = std::make_unique<ClassicPropagator>(e.classic);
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

}  // namespace zorp

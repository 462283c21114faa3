#include "app/selection.h"

#include <charconv>
#include <set>

#include "core/text.h"

namespace zorp {

bool whole_of(const std::string& text, long long& out) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The sets a selection names: a catalogue number; or a name (case-insensitive)
// whole, or a unique beginning; an exact name wins over beginnings, and a name
// that several sets share selects them all.
bool select_satellites(const std::vector<ElementSet>& sets, const std::vector<std::string>& sels,
                       std::vector<size_t>& out, std::string& error) {
    out.clear();
    if (sels.empty()) {
        for (size_t i = 0; i < sets.size(); ++i) out.push_back(i);
        return true;
    }
    std::set<size_t> chosen;
    for (const std::string& raw : sels) {
        const std::string sel = to_upper(trim(raw));
        long long number = 0;
        std::vector<size_t> hits;
        if (!sel.empty() && whole_of(sel, number)) {
            for (size_t i = 0; i < sets.size(); ++i)
                if (sets[i].catalog_number == number) hits.push_back(i);
        }
        if (hits.empty()) {
            for (size_t i = 0; i < sets.size(); ++i)
                if (to_upper(trim(sets[i].name)) == sel) hits.push_back(i);
        }
        if (hits.empty() && !sel.empty()) {
            std::set<std::string> names;
            for (size_t i = 0; i < sets.size(); ++i) {
                const std::string name = to_upper(trim(sets[i].name));
                if (name.compare(0, sel.size(), sel) == 0) {
                    hits.push_back(i);
                    names.insert(trim(sets[i].name));
                }
            }
            if (names.size() > 1) {
                std::string list;
                int n = 0;
                for (const std::string& name : names) {
                    if (n++ == 20) {
                        list += ", ...";
                        break;
                    }
                    if (!list.empty()) list += ", ";
                    list += name;
                }
                error = "\"" + raw + "\" is the beginning of " + std::to_string(names.size()) + " names: " + list;
                return false;
            }
        }
        if (hits.empty()) {
            std::string list;
            for (const ElementSet& s : sets) {
                if (to_upper(s.name).find(sel) == std::string::npos || sel.empty()) continue;
                if (list.size() > 200) {
                    list += ", ...";
                    break;
                }
                if (!list.empty()) list += ", ";
                list += trim(s.name);
            }
            error = "\"" + raw + "\": no such satellite" +
                    (list.empty() ? std::string() : " (names containing it: " + list + ")");
            return false;
        }
        chosen.insert(hits.begin(), hits.end());
    }
    out.assign(chosen.begin(), chosen.end());
    return true;
}


}  // namespace zorp

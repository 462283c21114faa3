/*
 * Finds the element sets an answer means, trying readings in turn: catalogue number, whole name,
 * designation, then the beginning of either. The first reading that matches decides, even when it
 * is ambiguous; if none does, names containing the answer are collected as suggestions. Matching
 * ignores case and outer spaces, and sets with equal names count as one satellite.
 * select_satellites joins the results of several answers and takes its error text from
 * choice_error.
 */
#include "formats/selection.h"

#include <charconv>
#include <set>

#include "core/text.h"
#include "formats/tle.h"

namespace zorp {

namespace {

// Keeps the keys trimmed, in upper case, non-empty and free of duplicates, in the order they are
// found.
void add_key(std::vector<std::string>& keys, std::string_view part) {
    std::string key = to_upper(trim(part));
    if (key.empty()) return;
    for (const std::string& k : keys)
        if (k == key) return;
    keys.push_back(std::move(key));
}

// The parts after each slash of a text ("OSCAR 10/AO-10" gives "AO-10"); a
// part of one character is no designation ("SL-3 R/B").
void add_after_slashes(std::vector<std::string>& keys, std::string_view text) {
    size_t slash = text.find('/');
    while (slash != std::string_view::npos) {
        const size_t next = text.find('/', slash + 1);
        // After the last slash `next` is npos, which as a count takes the rest of the text.
        const std::string part = trim(text.substr(slash + 1, next == std::string_view::npos ? next : next - slash - 1));
        if (part.size() >= 2) add_key(keys, part);
        slash = next;
    }
}

// The digits must fill the whole text: "123A" fails, as do an empty text and a number too large
// for long long.
bool whole_number(std::string_view text, long long& out) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// compare shortens the range to the text's length, so a text shorter than `start` is simply
// unequal.
bool begins(std::string_view text, std::string_view start) { return text.compare(0, start.size(), start) == 0; }

}  // namespace

// "OSCAR 7 (AO-7) [P]" gives three keys: "OSCAR 7 (AO-7)" without the mark, "OSCAR 7" before the
// parenthesis and "AO-7" inside it.
std::vector<std::string> designations_of(std::string_view name) {
    std::vector<std::string> keys;
    std::string base = trim(name);
    // A status mark at the end: "NOAA 1 [-]", "OSCAR 7 [P]".
    if (!base.empty() && base.back() == ']') {
        const size_t open = base.rfind('[');
        if (open != std::string::npos && open > 0) {
            base = trim(std::string_view(base).substr(0, open));
            add_key(keys, base);
        }
    }
    const size_t paren = base.find('(');
    if (paren != std::string::npos && paren > 0) add_key(keys, std::string_view(base).substr(0, paren));
    for (size_t open = base.find('('); open != std::string::npos; open = base.find('(', open + 1)) {
        const size_t close = base.find(')', open + 1);
        // A parenthesis left open ends the search; keys found so far are kept.
        if (close == std::string::npos) break;
        const std::string_view inside = std::string_view(base).substr(open + 1, close - open - 1);
        add_key(keys, inside);
        add_after_slashes(keys, inside);
    }
    // Only the text before the first parenthesis, as the insides were split in the loop.
    add_after_slashes(keys, base.substr(0, paren == std::string::npos ? base.size() : paren));
    // The whole name is not one of its designations.
    const std::string whole = to_upper(trim(name));
    std::erase(keys, whole);
    return keys;
}

// set_at is called several times for an index and has to give the same set each time. Names are
// normalised once at the start, since every later reading compares them.
SatelliteChoice choose_satellite(size_t count, const std::function<const ElementSet&(size_t)>& set_at,
                                 std::string_view raw_answer, NameRule rule) {
    SatelliteChoice c;
    const std::string answer = to_upper(trim(raw_answer));
    if (answer.empty()) return c;
    std::vector<std::string> names(count);
    for (size_t i = 0; i < count; ++i) names[i] = to_upper(trim(set_at(i).name));

    // The sets of the satellites (names) marked in `hit`, and the outcome.
    auto settle = [&](const std::vector<bool>& hit, bool by_beginning) {
        std::vector<std::string> distinct;
        for (size_t i = 0; i < count; ++i) {
            if (!hit[i]) continue;
            bool seen = false;
            for (const std::string& n : distinct) seen = seen || n == names[i];
            if (!seen) distinct.push_back(names[i]);
        }
        // False means nothing matched and the next reading may be tried; true means decided,
        // whether found or ambiguous.
        if (distinct.empty()) return false;
        if (distinct.size() > 1) {
            c.outcome = ChoiceOutcome::Ambiguous;
            c.by_beginning = by_beginning;
            // Lists each distinct name once, in its original spelling and in the order of the
            // sets, and stops when all are listed.
            for (size_t i = 0, listed = 0; i < count && listed < distinct.size(); ++i) {
                if (!hit[i]) continue;
                const std::string t = trim(set_at(i).name);
                bool seen = false;
                for (const std::string& n : c.names) seen = seen || to_upper(n) == names[i];
                if (!seen) {
                    c.names.push_back(t);
                    ++listed;
                }
            }
            return true;
        }
        c.outcome = ChoiceOutcome::Found;
        // One satellite may have several element sets; all those with its name are returned, in
        // rising index order.
        for (size_t i = 0; i < count; ++i)
            if (names[i] == distinct.front()) c.sets.push_back(i);
        return true;
    };

    std::vector<bool> hit(count, false);
    if (rule == NameRule::Designations) {
        long long number = 0;
        int32_t alpha5 = 0;
        // Takes plain digits or a five-character catalogue number with a letter, such as A0001 for
        // 100001 in the Alpha-5 scheme. The comma expression copies that value into number and
        // yields true.
        const bool is_number = whole_number(answer, number) ||
                               (answer.size() == 5 && parse_catalog_number(answer, alpha5) && (number = alpha5, true));
        if (is_number) {
            for (size_t i = 0; i < count; ++i)
                if (set_at(i).catalog_number == number) c.sets.push_back(i);
            // A number that no set carries is still tried as a name.
            if (!c.sets.empty()) {
                c.outcome = ChoiceOutcome::Found;
                return c;
            }
        }
    }
    for (size_t i = 0; i < count; ++i) hit[i] = names[i] == answer;
    if (settle(hit, false)) return c;
    // ExactName ends here, without designations, beginnings or suggestions.
    if (rule == NameRule::ExactName) return c;

    std::vector<std::vector<std::string>> keys(count);
    for (size_t i = 0; i < count; ++i) keys[i] = designations_of(names[i]);
    for (size_t i = 0; i < count; ++i) {
        hit[i] = false;
        for (const std::string& k : keys[i]) hit[i] = hit[i] || k == answer;
    }
    if (settle(hit, false)) return c;
    // Beginnings come after complete designations, so that "AO-1" finds its satellite even when
    // "AO-10" is also present.
    for (size_t i = 0; i < count; ++i) {
        hit[i] = begins(names[i], answer);
        for (const std::string& k : keys[i]) hit[i] = hit[i] || begins(k, answer);
    }
    if (settle(hit, true)) return c;

    std::set<std::string> listed;
    // At most 20 suggestions, each name once; the insert runs only for names that contain the
    // answer.
    for (size_t i = 0; i < count && c.names.size() < 20; ++i)
        if (names[i].find(answer) != std::string::npos && listed.insert(names[i]).second)
            c.names.push_back(trim(set_at(i).name));
    return c;
}

SatelliteChoice choose_satellite(const std::vector<ElementSet>& sets, std::string_view answer, NameRule rule) {
    // The explicit reference return type is needed: without it the lambda would return a copy, and
    // the reference passed on would dangle.
    return choose_satellite(sets.size(), [&](size_t i) -> const ElementSet& { return sets[i]; }, answer, rule);
}

std::string choice_error(std::string_view raw, const SatelliteChoice& c) {
    auto list = [](const std::vector<std::string>& names) {
        std::string text;
        for (size_t i = 0; i < names.size(); ++i) {
            // Stops after 20 names, while the count in the message stays complete: 25 matches are
            // announced as 25 and end in ", ...".
            if (i == 20) {
                text += ", ...";
                break;
            }
            if (i) text += ", ";
            text += names[i];
        }
        return text;
    };
    std::string text = "\"";
    text.append(raw);
    text += '"';
    switch (c.outcome) {
        // A found choice is no error and gives an empty text.
        case ChoiceOutcome::Found: return {};
        case ChoiceOutcome::Ambiguous:
            text += c.by_beginning ? " is the beginning of " : " names ";
            text += std::to_string(c.names.size());
            text += c.by_beginning ? " names: " : " satellites: ";
            text += list(c.names);
            return text;
        case ChoiceOutcome::Unknown: break;
    }
    text += ": no such satellite";
    if (!c.names.empty()) {
        text += " (names containing it: ";
        text += list(c.names);
        text += ')';
    }
    return text;
}

bool select_satellites(const std::vector<ElementSet>& sets, const std::vector<std::string>& sels,
                       std::vector<size_t>& out, std::string& error) {
    out.clear();
    // No selections means all sets.
    if (sels.empty()) {
        for (size_t i = 0; i < sets.size(); ++i) out.push_back(i);
        return true;
    }
    // The ordered set drops repeats and sorts: selections giving {5, 2} and {2} result in 2, 5,
    // whatever their order.
    std::set<size_t> chosen;
    for (const std::string& sel : sels) {
        const SatelliteChoice c = choose_satellite(sets, sel);
        // The first selection that fails ends the search; `out` is then still empty, because it is
        // filled only after the loop.
        if (c.outcome != ChoiceOutcome::Found) {
            error = choice_error(sel, c);
            return false;
        }
        chosen.insert(c.sets.begin(), c.sets.end());
    }
    out.assign(chosen.begin(), chosen.end());
    return true;
}

}  // namespace zorp

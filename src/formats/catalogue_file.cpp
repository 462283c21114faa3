/*
 * Picks the newest element sets and turns them into element file text, either by renewing the sets
 * of an existing file or by writing a new file for chosen satellites. Renewal works on offsets
 * into the old text: it finds line pairs, splices new lines over the old ones and copies all else
 * byte for byte. Epochs are compared in one place, and equal epochs count as not later, which each
 * caller uses to settle ties its own way.
 */
#include "formats/catalogue_file.h"

#include <algorithm>
#include <unordered_map>

#include "core/text.h"
#include "formats/selection.h"
#include "formats/tle.h"
#include "formats/tle_writer.h"

namespace zorp {

bool epoch_later(const ElementSet& a, const ElementSet& b) {
    if (a.epoch_year != b.epoch_year) return a.epoch_year > b.epoch_year;
    return a.epoch_day > b.epoch_day;
}

std::vector<ElementSet> newest_of_each(std::vector<ElementSet> sets) {
    std::unordered_map<int32_t, size_t> newest;  // catalogue number -> index in sets
    for (size_t i = 0; i < sets.size(); ++i) {
        auto [it, fresh] = newest.try_emplace(sets[i].catalog_number, i);
        // With equal epochs the test lets the later entry in the list take over.
        if (!fresh && !epoch_later(sets[it->second], sets[i])) it->second = i;
    }
    std::vector<size_t> keep;
    keep.reserve(newest.size());
    for (const auto& [number, i] : newest) keep.push_back(i);
    // The map's order is unspecified, so the sort is what makes the result repeatable. Numbers are
    // unique here, so no ties remain.
    std::sort(keep.begin(), keep.end(),
              [&](size_t a, size_t b) { return sets[a].catalog_number < sets[b].catalog_number; });
    std::vector<ElementSet> out;
    out.reserve(keep.size());
    for (size_t i : keep) out.push_back(std::move(sets[i]));
    return out;
}

namespace {

// Offsets into the text, not copies, so that the bytes between one line's end and the next line's
// begin can be copied unchanged. For "AB\r\nC" the first line has begin 0, end 2 and next 4, the
// second 4, 5 and 5.
struct Line {
    size_t begin = 0, end = 0;  // the text without its line end
    size_t next = 0;            // where the next line starts
};

std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        Line l;
        l.begin = at;
        l.next = nl == std::string_view::npos ? text.size() : nl + 1;
        l.end = nl == std::string_view::npos ? text.size() : nl;
        if (l.end > l.begin && text[l.end - 1] == '\r') --l.end;
        lines.push_back(l);
        at = l.next;
    }
    return lines;
}

// The length test guarantees that the five columns after "1 " or "2 " are all there before they
// are read.
bool catalogue_number_of(std::string_view line, char first, int32_t& number) {
    return line.size() >= 7 && line[0] == first && line[1] == ' ' && parse_catalog_number(line.substr(2, 5), number);
}

}  // namespace

RefreshResult refresh_element_text(std::string_view old_text, const std::vector<ElementSet>& catalogue) {
    std::unordered_map<int32_t, const ElementSet*> by_number;
    for (const ElementSet& e : catalogue) {
        auto [it, fresh] = by_number.try_emplace(e.catalog_number, &e);
        // Here the first of two sets with equal epochs stays, unlike in newest_of_each.
        if (!fresh && epoch_later(e, *it->second)) it->second = &e;
    }
    RefreshResult r;
    const std::vector<Line> lines = split_lines(old_text);
    size_t copied = 0;  // old_text is copied up to here
    // Writing the bound as i + 1 keeps it right for an empty text, where size() - 1 would wrap
    // around.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string_view l1 = old_text.substr(lines[i].begin, lines[i].end - lines[i].begin);
        const std::string_view l2 = old_text.substr(lines[i + 1].begin, lines[i + 1].end - lines[i + 1].begin);
        int32_t n1 = 0, n2 = 0;
        // Only the first line is passed over, so the second can still begin a pair of its own.
        if (!catalogue_number_of(l1, '1', n1) || !catalogue_number_of(l2, '2', n2) || n1 != n2) continue;
        ++r.sets;
        ElementSet old;
        const bool readable = parse_tle_lines(l1, l2, old).ok;
        const auto it = by_number.find(n1);
        if (it == by_number.end()) {
            // The name line before the pair (none in a two-line file: the line before is a line 2).
            std::string name = i > 0 ? trim(old_text.substr(lines[i - 1].begin, lines[i - 1].end - lines[i - 1].begin))
                                     : std::string();
            int32_t before = 0;
            if (catalogue_number_of(name, '2', before)) name.clear();
            r.missing.push_back(name.empty() ? std::to_string(n1) : name);
        } else if (!readable || epoch_later(*it->second, old)) {
            std::string new1, new2, reason;
            // If the new set cannot be written as lines, the old pair stays and is counted neither
            // as renewed nor as missing.
            if (tle_lines(*it->second, new1, new2, reason)) {
                r.text.append(old_text.substr(copied, lines[i].begin - copied));
                r.text += new1;
                r.text.append(old_text.substr(lines[i].end, lines[i + 1].begin - lines[i].end));  // its line end
                r.text += new2;
                copied = lines[i + 1].end;
                ++r.renewed;
            }
        }
        ++i;
    }
    r.text.append(old_text.substr(copied));
    return r;
}

// The output text is changed only on success and the error only on failure.
bool watch_text(const std::vector<ElementSet>& catalogue, const std::vector<std::string>& sels, int capacity,
                std::string& text, std::string& error) {
    std::vector<size_t> chosen;
    for (const std::string& sel : sels) {
        const SatelliteChoice c = choose_satellite(catalogue, sel);
        if (c.outcome != ChoiceOutcome::Found) {
            error = choice_error(sel, c);
            return false;
        }
        // A satellite named by two selections is taken once, at its first place, and so counts
        // once towards the capacity.
        for (size_t i : c.sets)
            if (std::find(chosen.begin(), chosen.end(), i) == chosen.end()) chosen.push_back(i);
    }
    if (int(chosen.size()) > capacity) {
        error = "the selections name " + std::to_string(chosen.size()) + " satellites; the element file holds at most " +
                std::to_string(capacity);
        return false;
    }
    std::vector<ElementSet> sets;
    for (size_t i : chosen) sets.push_back(catalogue[i]);
    std::vector<std::string> skipped;
    const std::string lf = three_line_text(sets, &skipped);
    // One set that cannot be written fails the whole request, so the file never silently lacks a
    // chosen satellite.
    if (!skipped.empty()) {
        error = "cannot be written as element lines: " + skipped.front();
        return false;
    }
    text.clear();
    for (char c : lf) {
        if (c == '\n') text += '\r';
        text += c;
    }
    return true;
}

}  // namespace zorp

/*
 * Turns the JSON text of a transmitter list into records, merges two such texts, and picks and
 * labels one record for a satellite. Reading, recognising and merging go through the same parse
 * step, which checks the shape of every entry before the list is used, so later code can index the
 * required keys directly. Picking and labelling work on the records already read and never touch
 * JSON.
 */
#include "formats/transmitters.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "core/text.h"

namespace zorp {

namespace {

using nlohmann::json;

// A frequency in Hz: a number, or null / missing for none.
bool frequency(const json& o, const char* key, double& out) {
    // Null and missing both succeed with 0, so 0 stands for "no frequency". A negative number is
    // refused like a text is.
    out = 0;
    const auto it = o.find(key);
    if (it == o.end() || it->is_null()) return true;
    if (!it->is_number()) return false;
    out = it->get<double>();
    return out >= 0;
}

std::string text(const json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The shape check of one entry: "" when it is a transmitter, else the reason.
std::string shape_problem(const json& o) {
    if (!o.is_object()) return "is not an object";
    // The presence test comes first because operator[] on a const json object requires the key to
    // exist. Of description only the presence is checked; text() later reads a non-string one as
    // empty.
    for (const char* key : {"uuid", "description", "alive", "norad_cat_id"})
        if (!o.contains(key)) return std::string("has no \"") + key + "\"";
    if (!o["uuid"].is_string()) return "has a uuid that is not a text";
    if (!o["alive"].is_boolean()) return "has an alive that is not true or false";
    const json& n = o["norad_cat_id"];
    if (!n.is_null() && !n.is_number_integer()) return "has a norad_cat_id that is not a whole number";
    return {};
}

bool parse(std::string_view content, json& out, std::string& error) {
    // With exceptions switched off, a syntax error comes back as a discarded value instead of
    // being thrown.
    out = json::parse(content.begin(), content.end(), nullptr, false);
    if (out.is_discarded()) {
        error = "not JSON";
        return false;
    }
    if (!out.is_array()) {
        error = "JSON of another shape (not an array)";
        return false;
    }
    if (out.empty()) {
        error = "an empty list";
        return false;
    }
    // One badly shaped entry refuses the whole list. The message counts from 1, so index 0 is
    // reported as "entry 1".
    for (size_t i = 0; i < out.size(); ++i) {
        const std::string why = shape_problem(out[i]);
        if (!why.empty()) {
            error = "JSON of another shape (entry " + std::to_string(i + 1) + " " + why + ")";
            return false;
        }
    }
    return true;
}

}  // namespace

TransmitterList read_transmitter_list(std::string_view content) {
    TransmitterList list;
    json doc;
    if (!parse(content, doc, list.error)) return list;
    for (size_t i = 0; i < doc.size(); ++i) {
        const json& o = doc[i];
        // An entry without a satellite is skipped before its frequencies are looked at, so a bad
        // frequency there does not refuse the list.
        if (o["norad_cat_id"].is_null()) continue;
        Transmitter t;
        t.uuid = o["uuid"].get<std::string>();
        t.description = text(o, "description");
        t.alive = o["alive"].get<bool>();
        t.type = text(o, "type");
        t.mode = text(o, "mode");
        t.status = text(o, "status");
        const auto inv = o.find("invert");
        t.invert = inv != o.end() && inv->is_boolean() && inv->get<bool>();
        t.norad_cat_id = o["norad_cat_id"].get<int64_t>();
        if (!frequency(o, "uplink_low", t.uplink_low_hz) || !frequency(o, "uplink_high", t.uplink_high_hz) ||
            !frequency(o, "downlink_low", t.downlink_low_hz) || !frequency(o, "downlink_high", t.downlink_high_hz)) {
            list.error = "JSON of another shape (entry " + std::to_string(i + 1) + " has a frequency that is not a number of Hz)";
            // Entries already collected are dropped, so a refused list carries an error and no
            // transmitters; ok is set only after the last entry has passed.
            list.transmitters.clear();
            return list;
        }
        list.transmitters.push_back(std::move(t));
    }
    list.ok = true;
    return list;
}

bool looks_like_transmitter_list(std::string_view content) {
    size_t i = 0;
    while (i < content.size() && (content[i] == ' ' || content[i] == '\t' || content[i] == '\r' || content[i] == '\n')) ++i;
    // The first character after white space rules out other content cheaply, before the full
    // parse.
    if (i == content.size() || content[i] != '[') return false;
    return read_transmitter_list(content).ok;
}

std::string merged_transmitter_text(std::string_view old_text, std::string_view new_text) {
    json fresh, old;
    std::string error;
    // An unreadable new text is returned unchanged, and an unreadable old one contributes nothing.
    // The merge copies raw JSON entries, so fields the reader ignores and entries with a null
    // norad_cat_id survive it. The replace handler makes dump substitute invalid UTF-8 rather than
    // throw.
    if (!parse(new_text, fresh, error)) return std::string(new_text);
    if (!parse(old_text, old, error)) return fresh.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
    std::set<std::string> uuids;
    for (const json& o : fresh) uuids.insert(o["uuid"].get<std::string>());
    for (const json& o : old)
        if (!uuids.count(o["uuid"].get<std::string>())) fresh.push_back(o);
    return fresh.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

// The result points into `list` and holds only as long as that vector is unchanged. `why` is
// written only when null is returned.
const Transmitter* pick_transmitter(const std::vector<Transmitter>& list, int64_t norad, std::string_view word,
                                    std::string& why) {
    const std::string w = to_upper(trim(word));
    const Transmitter* transponder = nullptr;
    const Transmitter* downlink = nullptr;
    int alive = 0;
    for (const Transmitter& t : list) {
        if (t.norad_cat_id != norad || !t.alive) continue;
        ++alive;
        if (!w.empty()) {
            if (to_upper(t.description).find(w) != std::string::npos) return &t;
            // With a word given, an entry that does not match is never kept as a candidate, so a
            // failed search ends in null and not in some other transmitter.
            continue;
        }
        if (!transponder && to_upper(t.type) == "TRANSPONDER" && t.has_downlink()) transponder = &t;
        if (!downlink && t.has_downlink()) downlink = &t;
    }
    if (transponder) return transponder;
    if (downlink) return downlink;
    if (alive == 0) {
        why = "no alive transmitter of " + std::to_string(norad) + " in the transmitter list";
    } else if (!w.empty()) {
        why = "no alive transmitter of " + std::to_string(norad) + " has \"" + std::string(word) +
              "\" in its description";
    } else {
        why = "no alive transmitter of " + std::to_string(norad) + " has a downlink";
    }
    return nullptr;
}

std::string transmitter_label(const Transmitter& t) {
    std::string out = trim(t.description);
    std::string extra = trim(t.mode);
    // With mode "USB" this gives "USB, inverting"; with no mode, just "inverting".
    if (t.is_linear() && t.invert) extra += extra.empty() ? "inverting" : ", inverting";
    if (!extra.empty()) out += " (" + extra + ")";
    for (char& c : out)
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) c = '?';
    return out;
}

}  // namespace zorp

// The transmitter list in the JSON form of the public transmitter database:
// an array of objects with uuid, description, alive, type, uplink_low,
// uplink_high, downlink_low, downlink_high (Hz, or null), mode, invert,
// norad_cat_id and status.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/transmitter.h"

namespace zorp {

inline constexpr std::string_view kTransmitterFile = "transmitters.json";

struct TransmitterList {
    bool ok = false;
    std::string error;  // why the content is no transmitter list (when !ok)
    std::vector<Transmitter> transmitters;  // in list order; entries without a satellite left out
};

// Reads a transmitter list. Refused: text that is not JSON, JSON of another
// shape (not an array of objects with a uuid, a description, alive and a
// norad_cat_id), and an empty array.
TransmitterList read_transmitter_list(std::string_view content);

// True when the content reads as a transmitter list (for a source of no kind).
bool looks_like_transmitter_list(std::string_view content);

// One list from an old one and a new one: the new list's entries, then the
// old entries whose uuid the new list lacks (both must read as lists).
std::string merged_transmitter_text(std::string_view old_text, std::string_view new_text);

// The transmitter to tune for a satellite: among its alive transmitters, the
// first whose description contains `word` (case aside) when a word is given;
// else the first alive transponder, else the first alive transmitter with a
// downlink. Null when none fits; `why` then says so.
const Transmitter* pick_transmitter(const std::vector<Transmitter>& list, int64_t norad_cat_id,
                                    std::string_view word, std::string& why);

// "Mode B linear transponder (USB, inverting)": a transmitter in a few words.
std::string transmitter_label(const Transmitter& t);

}  // namespace zorp

// The satellite catalogue: parallel tables indexed by satellite number.
// Slot 0 is never used; satellites occupy slots 1 to sat_count.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorp {

struct Catalogue {
    static constexpr int N = 17;  // capacity
    int16_t sat_count = 0;
    std::array<std::string, N + 1> sat_name{};
    std::array<int16_t, N + 1> epoch_year{};
    std::array<double, N + 1> epoch_day{};
    std::array<double, N + 1> inclination{};
    std::array<double, N + 1> raan{};
    std::array<double, N + 1> eccentricity{};
    std::array<double, N + 1> arg_perigee{};
    std::array<double, N + 1> mean_anomaly{};
    std::array<double, N + 1> mean_motion{};
    std::array<int32_t, N + 1> epoch_orbit{};
    std::array<int32_t, N + 1> beacon_mhz{};
    std::array<double, N + 1> semi_major_axis{};
    // map_icon_pos[sat][1] = x, [sat][2] = y of the icon block's top-left pixel.
    std::array<std::array<double, 3>, N + 1> map_icon_pos{};
};

// Result of reading an element file: the count, plus warnings for element
// sets that were skipped (no mean motion).
struct ElementReadResult {
    int16_t count = 0;
    std::string warnings;  // lines, each ended by '\n'
};

// Parses the whole content of an element file into the catalogue.
// Throws FatalError("Input past end of file: <display_name>") for a truncated group.
ElementReadResult read_elements_text(Catalogue& cat, std::string_view content,
                                     std::string_view display_name);

// Reads a numeric field: leading blanks/tabs/LF skipped, optional sign, digits,
// optional point and digits; stops at the first character that cannot continue.
double read_field_number(std::string_view field);

}  // namespace zorp

// The satellites a station plan wants, with their priorities: a CSV file of
// `sat,priority[,min_elevation][,transmitter]` lines, an optional header
// line naming those columns first. `sat` is a selection as operators name
// satellites (a name, a designation, a catalogue number).
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace zorp {

struct PriorityEntry {
    std::string sat;
    double priority = 1;                  // > 0
    std::optional<double> min_elevation;  // degrees, -90..90
    std::string transmitter;              // a word of the transmitter's description, or empty
    int line = 0;
};

// Throws std::runtime_error with the file's name and line for a bad line.
std::vector<PriorityEntry> read_priorities(const std::string& text, const std::string& file_name);

}  // namespace zorp

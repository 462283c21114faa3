// The ground station file: identifier, location, then the four numbers.
#pragma once
#include <string>
#include <string_view>

#include "core/station.h"

namespace zorp {

// Parses the content of a station file. Throws FatalError("Input past end of
// file: <display_name>") when it ends before the four numbers. Fields that hold
// text read as 0; a warning line per such field is appended to `warnings`.
// `value_lines`, when given, receives the line (from 1) of each of the four
// numbers: west longitude, latitude, height, UTC correction.
void parse_station_text(Station& st, std::string_view content, std::string_view display_name,
                        std::string& warnings, int* value_lines = nullptr);

// The file's content as save_station writes it (CRLF line ends).
std::string station_file_text(const Station& st);

}  // namespace zorp

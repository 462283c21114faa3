// The ground station record, its file and its editor.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zorp {

struct Station {
    std::string station_id;
    std::string station_location;
    float west_longitude = 0;
    float latitude = 0;
    int16_t height_m = 0;
    float utc_correction = 0;
    std::string station_title;  // derived: trim(id) + " " + trim(location)
};

void update_station_title(Station& st);

// Parses the content of a station file. Throws FatalError("Input past end of
// file: <display_name>") when it ends before the four numbers. Fields that hold
// text read as 0; a warning line per such field is appended to `warnings`.
void parse_station_text(Station& st, std::string_view content, std::string_view display_name,
                        std::string& warnings);

// The file's content as save_station writes it (CRLF line ends).
std::string station_file_text(const Station& st);

}  // namespace zorp

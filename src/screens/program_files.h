// The screens' only way to the data files and to standard error: the app
// provides the real one (the data folder), tests a fake.
#pragma once
#include <string>
#include <string_view>

#include "formats/classic_elements.h"
#include "formats/data_files.h"

namespace zorp {

class ProgramFiles {
public:
    virtual ~ProgramFiles() = default;
    // The element file as read at start (read once a run). Throws FatalError
    // with the message start-up shows ("File not found: ZORP.TLE").
    virtual const ClassicElementFile& elements() = 0;
    // The station file's text; throws FatalError as above.
    virtual std::string station_text() = 0;
    // The map image's bytes; throws FatalError as above.
    virtual std::string map_image() = 0;
    // The same without throwing: how the read went, the bytes in `out`.
    virtual FileReadError try_map_image(std::string& out) = 0;
    // Saves the station file whole; "" on success, else the reason.
    virtual std::string save_station(std::string_view text) = 0;
    // A line start-up shows on the screen, to be copied where the app wants
    // it (standard error in scripted mode).
    virtual void echo_startup(std::string_view line) = 0;
    // Called after start-up showed a warning, so that it can be read.
    virtual void hold_screen() = 0;
};

}  // namespace zorp

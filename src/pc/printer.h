// The printer behind "prn:": a file appended to, or a command fed through a pipe.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "formats/data_files.h"

namespace zorp {

struct PrinterChannel {
    FILE* fp = nullptr;
    bool is_pipe = false;
    std::string dest;  // what was opened
};

// Opens the printer destination (appending to a file, or starting a command
// with sh -c). Throws DeviceError with a clear message on failure.
void printer_open(PrinterChannel& ch, const DataPaths& paths);
// Writes bytes and hands them on to the file or command at once; throws
// DeviceError on a write error.
void printer_write(PrinterChannel& ch, std::string_view bytes);
// Flushes and closes; for a command waits for it. Throws DeviceError when
// the flush fails or the command exits non-zero (the channel is closed anyway).
void printer_close(PrinterChannel& ch);

}  // namespace zorp

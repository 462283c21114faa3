// Files and output devices: the data folder, reading whole files, saving a
// file safely, and the printer behind "prn:".
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace zorp {

struct DataPaths {
    std::string data_dir;      // "" = current directory
    std::string printer_dest;  // a file, or "|command"; "" = ZORP.PRN in the data folder
};

// The path of a data file in the data folder.
std::string data_path(const DataPaths& paths, std::string_view name);

enum class ReadResult { Ok, NotFound, Failed };
// Reads a whole file into `out`.
ReadResult read_whole_file(const std::string& path, std::string& out);

// Reads a whole data file. Throws FatalError("File not found: <name>") when it
// cannot be opened (name is the bare file name used in the message).
std::string read_data_file(const DataPaths& paths, std::string_view name);

// Writes a file through a temporary file in the same folder renamed over it.
// Returns "" on success, else the reason (the old file stays whole).
std::string save_file_atomically(const std::string& path, std::string_view content);

struct PrinterChannel {
    FILE* fp = nullptr;
    bool is_pipe = false;
    std::string dest;  // what was opened
};

// Opens the printer destination (appending to a file, or starting a command
// with sh -c). Throws DeviceError with a clear message on failure.
void printer_open(PrinterChannel& ch, const DataPaths& paths);
// Writes bytes; throws DeviceError on a write error.
void printer_write(PrinterChannel& ch, std::string_view bytes);
// Flushes and closes; for a command waits for it. Throws DeviceError when
// the flush fails or the command exits non-zero (the channel is closed anyway).
void printer_close(PrinterChannel& ch);

}  // namespace zorp

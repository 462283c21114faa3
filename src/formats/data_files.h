// The data files: their names, the data folder, reading whole files and
// saving a file safely.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace zorp {

// The data files of the data folder.
inline constexpr std::string_view kElementFile = "ZORP.TLE";
inline constexpr std::string_view kStationFile = "ZORPGRND.DAT";
inline constexpr std::string_view kMapFile = "ZORPCGA.MAP";
inline constexpr std::string_view kPrinterFile = "ZORP.PRN";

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

// The text of an errno value.
std::string errno_text(int err);

}  // namespace zorp

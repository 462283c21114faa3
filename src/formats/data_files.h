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

// The largest file read whole.
inline constexpr long long kMaxFileBytes = 256LL * 1024 * 1024;

enum class ReadResult { Ok, NotFound, NotRegular, TooLarge, Failed };
struct FileReadError {
    ReadResult result = ReadResult::Ok;
    int err = 0;  // errno for Failed
};
// Reads a whole file into `out`: a regular file (a link to one counts) of at
// most kMaxFileBytes. A FIFO or device is refused without waiting on it.
FileReadError read_whole_file(const std::string& path, std::string& out);
// The message for a failed read of the file shown as `name`: "File not found:
// NAME" for a file that does not exist, "Cannot read NAME: <reason>" otherwise.
std::string read_error_text(const FileReadError& e, std::string_view name);

// Reads a whole data file. Throws FatalError with the message above, or
// "Data folder not found: DIR" when the data folder itself is missing.
std::string read_data_file(const DataPaths& paths, std::string_view name);

// Writes a file through a temporary file of a unique name in the same folder
// (created exclusively, never through a link), with the old file's permission
// bits, synced and renamed over it; the folder is synced after. Returns "" on
// success, else the reason (the old file stays whole, the temporary file goes).
std::string save_file_atomically(const std::string& path, std::string_view content);

// The text of an errno value.
std::string errno_text(int err);

// Writes all of `data` to the descriptor (again after an interruption by a
// signal); false with the errno in `err` when a write fails (EIO when the
// descriptor takes nothing).
bool write_all(int fd, std::string_view data, int& err);

}  // namespace zorp

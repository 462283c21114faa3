// The printer behind "prn:": a file appended to, or a command fed through a
// pipe. A command runs in a process group of its own; its output and errors
// are appended to ZORP.PRN.log in the data folder (at most 1 MiB a run). While the program waits
// for a command (it does not read, or does not end), it stays responsive:
// after a second it says so on the bottom row, Escape stops the command, and a
// signal to the program stops it before the program ends.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

#include "formats/data_files.h"

namespace zorp {

struct Pc;

inline constexpr std::string_view kPrinterLogFile = "ZORP.PRN.log";
inline constexpr std::string_view kPrinterWaitNotice = "Waiting for the printer command (ESC stops it)";

struct PrinterChannel {
    int fd = -1;              // the file, or the write end of the command's pipe
    bool is_command = false;
    pid_t pid = -1;           // the command (its process group has the same number)
    // The pipe's read end, kept open here: a write fails only once the pipe
    // is full and the command has ended, whatever the timing.
    int unread_fd = -1;
    std::string dest;         // the file, or the command without its "|"
    int output_fd = -1;       // the read end of the command's output and errors
    int log_fd = -1;          // the log they are appended to
    long log_written = 0;     // bytes of this run's output in the log
    std::string log_path;
    long log_start = 0;       // the size of the log before this run's output
    Pc* pc = nullptr;         // for the waiting notice and the keys
};

// Opens the printer destination: paths.printer_dest names a file (appended
// to) or, starting with "|", a command run with sh -c; without it, ZORP.PRN in
// the data folder, always a file. Throws DeviceError with a clear message.
void printer_open(PrinterChannel& ch, const DataPaths& paths, Pc& pc);
// Writes bytes and hands them on to the file or command at once; throws
// DeviceError when the write fails, when the command has stopped reading, or
// when Escape stopped a command that does not read.
void printer_write(PrinterChannel& ch, std::string_view bytes);
// Closes; for a command waits for it to end. Throws DeviceError when the file
// cannot be written, when the command did not read everything or exits with
// another status than 0 (with the last line it printed), or was stopped.
// The channel is closed in every case.
void printer_close(PrinterChannel& ch);
bool printer_is_open(const PrinterChannel& ch);

}  // namespace zorp

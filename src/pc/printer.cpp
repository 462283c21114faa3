#include "pc/printer.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "formats/errors.h"

namespace zorp {

void printer_open(PrinterChannel& ch, const DataPaths& paths) {
    if (ch.fp) printer_close(ch);
    const std::string dest =
        paths.printer_dest.empty() ? data_path(paths, kPrinterFile) : paths.printer_dest;
    ch.dest = dest;
    if (!dest.empty() && dest[0] == '|') {
        std::fflush(nullptr);
        ch.fp = ::popen(dest.c_str() + 1, "w");
        ch.is_pipe = true;
        if (!ch.fp) throw DeviceError("Printer command cannot be started: " + errno_text(errno));
    } else {
        ch.fp = std::fopen(dest.c_str(), "ab");
        ch.is_pipe = false;
        if (!ch.fp) throw DeviceError("Printer file " + dest + " cannot be opened: " + errno_text(errno));
    }
}

void printer_write(PrinterChannel& ch, std::string_view bytes) {
    if (!ch.fp || bytes.empty()) return;
    // Handed on at once: the printer file or command has everything written so far.
    if (std::fwrite(bytes.data(), 1, bytes.size(), ch.fp) != bytes.size() || std::fflush(ch.fp) != 0) {
        const int err = errno;
        if (ch.is_pipe) {
            ::pclose(ch.fp);
        } else {
            std::fclose(ch.fp);
        }
        ch.fp = nullptr;
        throw DeviceError("Printer write failed (" + ch.dest + "): " + errno_text(err));
    }
}

void printer_close(PrinterChannel& ch) {
    if (!ch.fp) return;
    FILE* fp = ch.fp;
    ch.fp = nullptr;
    errno = 0;
    const bool flushed = std::fflush(fp) == 0;
    const int err = errno;
    if (ch.is_pipe) {
        const int status = ::pclose(fp);
        if (!flushed) throw DeviceError("Printer write failed (" + ch.dest + "): " + errno_text(err));
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw DeviceError("Printer command failed (" + ch.dest.substr(1) + "), exit status " +
                              std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
        }
    } else {
        const bool closed = std::fclose(fp) == 0;
        if (!flushed || !closed)
            throw DeviceError("Printer write failed (" + ch.dest + "): " + errno_text(err ? err : errno));
    }
}

}  // namespace zorp

#include "pc/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <algorithm>
#include <cstring>
#include <ctime>

#include "formats/errors.h"
#include "pc/pc.h"

extern char** environ;

namespace zorp {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kNoticeAfter = std::chrono::seconds(1);
constexpr auto kKillAfter = std::chrono::seconds(2);
constexpr int kPollMs = 20;

// The log's writes: a log that cannot be written loses only the log.
void write_log(int fd, std::string_view data) {
    int err = 0;
    write_all(fd, data, err);
}

// The last line the command printed in this run, "" when none.
std::string last_log_line(const PrinterChannel& ch) {
    const int fd = ::open(ch.log_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string text(size_t(1 << 20) + 128, '\0');
    const ssize_t n = ::pread(fd, text.data(), text.size(), ch.log_start);
    ::close(fd);
    text.resize(n > 0 ? size_t(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t nl = text.find_last_of('\n');
    std::string line = nl == std::string::npos ? text : text.substr(nl + 1);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    if (line.size() > 120) line.resize(120);
    return line;
}

// The most of a run's output the log keeps.
constexpr long kMaxLogBytes = 1 << 20;

// Moves what the command has printed so far into the log.
void drain_output(PrinterChannel& ch) {
    if (ch.output_fd < 0) return;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(ch.output_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nothing more now, or the end
        if (ch.log_fd < 0 || ch.log_written >= kMaxLogBytes) continue;
        const long keep = std::min<long>(long(n), kMaxLogBytes - ch.log_written);
        write_log(ch.log_fd, std::string_view(buf, size_t(keep)));
        ch.log_written += keep;
        if (ch.log_written >= kMaxLogBytes) write_log(ch.log_fd, "\n[the rest of the output was left out]\n");
    }
}

void close_fds(PrinterChannel& ch) {
    drain_output(ch);
    for (int* fd : {&ch.fd, &ch.unread_fd, &ch.output_fd, &ch.log_fd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

// Ends the command: SIGTERM to its process group, SIGKILL two seconds later.
void stop_command(PrinterChannel& ch) {
    if (ch.pid <= 0) return;
    ::kill(-ch.pid, SIGTERM);
    const auto t0 = Clock::now();
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(ch.pid, &status, WNOHANG);
        if (r == ch.pid || (r < 0 && errno != EINTR)) break;
        if (Clock::now() - t0 >= kKillAfter) {
            ::kill(-ch.pid, SIGKILL);
            while (::waitpid(ch.pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        ::poll(nullptr, 0, kPollMs);
    }
    ch.pid = -1;
}

// The waiting of a command: the bottom row's notice after a second, Escape,
// and the signals. Keeps the row as it was.
class Waiting {
public:
    explicit Waiting(PrinterChannel& ch) : ch_(ch), t0_(Clock::now()) {}
    ~Waiting() { remove_notice(); }

    // One round of waiting; throws DeviceError when Escape stopped the
    // command, and stops the command before a signal ends the program.
    void tick() {
        Pc* pc = ch_.pc;
        if (!pc || !pc->frontend) {
            drain_output(ch_);
            return;
        }
        try {
            pc->frontend->poll_interrupts(*pc);
            if (Clock::now() - t0_ < kNoticeAfter) return;
            show_notice();
            if (keys_gone_) return;
            const RawKey k = read_key(*pc, false);
            if (k.kind == RawKey::Char && k.code == uint8_t(kEsc)) {
                stop_command(ch_);
                throw DeviceError("Printer command stopped (" + ch_.dest + ")");
            }
        } catch (const ProgramExit& e) {
            if (e.status < 128) {
                keys_gone_ = true;  // no more keys can come: wait on
                return;
            }
            stop_command(ch_);
            throw;
        }
    }

private:
    void show_notice() {
        if (notice_) return;
        Pc& pc = *ch_.pc;
        const std::string padding(kCols - 1 - kPrinterWaitNotice.size(), ' ');
        notice_ = std::make_unique<BottomRowNotice>(pc, std::string(kPrinterWaitNotice) + padding);
        present(pc);
    }
    void remove_notice() {
        if (!notice_) return;
        notice_->restore();
        notice_.reset();
    }

    PrinterChannel& ch_;
    Clock::time_point t0_;
    bool keys_gone_ = false;
    std::unique_ptr<BottomRowNotice> notice_;  // while the notice shows
};

// Writes to the command's pipe without blocking on a command that does not read.
void write_to_command(PrinterChannel& ch, std::string_view data) {
    Waiting waiting(ch);
    while (!data.empty()) {
        const ssize_t n = ::write(ch.fd, data.data(), data.size());
        if (n > 0) {
            data.remove_prefix(size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            const int err = errno;
            stop_command(ch);
            close_fds(ch);
            throw DeviceError("Printer write failed (" + ch.dest + "): " + errno_text(err));
        }
        // The pipe is full: wait for the command to read, unless it has ended.
        int status = 0;
        if (::waitpid(ch.pid, &status, WNOHANG) == ch.pid) {
            ch.pid = -1;
            close_fds(ch);
            throw DeviceError("Printer command stopped reading (" + ch.dest + ")");
        }
        pollfd pfd{ch.fd, POLLOUT, 0};
        ::poll(&pfd, 1, kPollMs);
        try {
            waiting.tick();
        } catch (...) {
            close_fds(ch);
            throw;
        }
    }
}

}  // namespace

bool printer_is_open(const PrinterChannel& ch) { return ch.fd >= 0; }

void printer_open(PrinterChannel& ch, const DataPaths& paths, Pc& pc) {
    if (printer_is_open(ch)) printer_close(ch);
    ch.pc = &pc;
    // Only the value given for the printer names a command; the default is a file.
    const bool command = !paths.printer_dest.empty() && paths.printer_dest[0] == '|';
    ch.is_command = command;
    if (!command) {
        ch.dest = paths.printer_dest.empty() ? data_path(paths, kPrinterFile) : paths.printer_dest;
        ch.fd = ::open(ch.dest.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (ch.fd < 0) throw DeviceError("Printer file " + ch.dest + " cannot be opened: " + errno_text(errno));
        return;
    }

    ch.dest = paths.printer_dest.substr(1);
    ch.log_path = data_path(paths, kPrinterLogFile);
    const int log = ::open(ch.log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) throw DeviceError("Printer log " + ch.log_path + " cannot be opened: " + errno_text(errno));
    {
        // One line with the date and the command before the run's output.
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
        std::string header = std::string("--- ") + when + " " + ch.dest + "\n";
        for (size_t i = 0; i + 1 < header.size(); ++i)
            if (static_cast<unsigned char>(header[i]) < 32) header[i] = ' ';
        write_log(log, header);
        struct stat st {};
        ch.log_start = ::fstat(log, &st) == 0 ? long(st.st_size) : 0;
    }

    int fds[2], out[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        const int err = errno;
        ::close(log);
        throw DeviceError("Printer command cannot be started: " + errno_text(err));
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        const int err = errno;
        ::close(log);
        ::close(fds[0]);
        ::close(fds[1]);
        throw DeviceError("Printer command cannot be started: " + errno_text(err));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A process group of its own (so that it can be stopped whole), the
    // signals the program ignores back at their defaults.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char sh[] = "sh", dash_c[] = "-c";
    std::string cmd = ch.dest;
    char* argv[] = {sh, dash_c, cmd.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    if (rc != 0) {
        for (int fd : {log, fds[0], fds[1], out[0]}) ::close(fd);
        throw DeviceError("Printer command cannot be started: " + errno_text(rc));
    }
    ch.pid = pid;
    ch.unread_fd = fds[0];
    ch.fd = fds[1];
    ch.output_fd = out[0];
    ch.log_fd = log;
    ch.log_written = 0;
    ::fcntl(ch.fd, F_SETFL, ::fcntl(ch.fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(ch.output_fd, F_SETFL, ::fcntl(ch.output_fd, F_GETFL) | O_NONBLOCK);
}

void printer_write(PrinterChannel& ch, std::string_view bytes) {
    if (!printer_is_open(ch) || bytes.empty()) return;
    if (ch.is_command) {
        write_to_command(ch, bytes);
        drain_output(ch);
        return;
    }
    if (int err = 0; !write_all(ch.fd, bytes, err)) {
        close_fds(ch);
        throw DeviceError("Printer write failed (" + ch.dest + "): " + errno_text(err));
    }
}

void printer_close(PrinterChannel& ch) {
    if (!printer_is_open(ch)) return;
    if (!ch.is_command) {
        const bool ok = ::fsync(ch.fd) == 0 || errno == EINVAL || errno == EROFS;
        const int err = errno;
        const bool closed = ::close(ch.fd) == 0;
        ch.fd = -1;
        if (!ok || !closed) throw DeviceError("Printer write failed (" + ch.dest + "): " + errno_text(err));
        return;
    }
    // End of input for the command, then wait for it to end.
    ::close(ch.fd);
    ch.fd = -1;
    if (ch.pid <= 0) {
        close_fds(ch);
        return;
    }
    int status = 0;
    {
        Waiting waiting(ch);
        for (;;) {
            const pid_t r = ::waitpid(ch.pid, &status, WNOHANG);
            if (r == ch.pid) break;
            if (r < 0 && errno != EINTR) {
                status = -1;
                break;
            }
            try {
                ::poll(nullptr, 0, kPollMs);
                waiting.tick();
            } catch (...) {
                close_fds(ch);
                throw;
            }
        }
    }
    ch.pid = -1;
    // What the command printed last (its processes may still hold the pipe:
    // take what is there, without waiting for them).
    drain_output(ch);
    close_fds(ch);
    // A command that ends with status 0 has printed.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string msg = "Printer command failed (" + ch.dest + "), " +
                          (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                               : "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
        const std::string last = last_log_line(ch);
        if (!last.empty()) msg += ": " + last;
        throw DeviceError(msg);
    }
}

}  // namespace zorp

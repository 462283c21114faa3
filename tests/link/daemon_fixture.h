// Helpers for the link tests that talk to real hamlib daemons and to a small
// fake daemon: free ports, starting and killing rotctld/rigctld, reading
// the dummy rotator's log of commanded positions, asking a daemon over a
// connection of the test's own.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/daemon_connection.h"
#include "link/hamlib_link.h"
#include "link/link_options.h"

extern char** environ;

namespace zorp::link::test {

// Timeouts for scripted runs in the tests: a loaded machine may take its
// time, and a reply given up on would change what is sent.
inline constexpr ConnectionTimeouts kPatient{10000, 10000};

// The link of a scripted run (every step awaited) with patient timeouts;
// each test adds its devices and settings.
inline LinkConfig scripted_config() {
    LinkConfig c;
    c.scripted = true;
    c.timeouts = kPatient;
    return c;
}

// Waits (polling, up to 20 s) until `done` holds; false if it never did.
template <class F>
bool wait_until(F done, int timeout_ms = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A port nobody listens on now: bound to 127.0.0.1:0 and given back.
inline uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return 0;
    }
    const uint16_t port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

inline bool program_available(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

inline int connect_loopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// A connection of the test's own to a daemon, to ask it what it holds.
// Kept open for all the questions of a test: rigctld 4.5 can lose a
// connection that opens just as another one closes.
class Client {
public:
    explicit Client(uint16_t port) : fd_(connect_loopback(port)) {}
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends one command and reads `lines` reply lines (waiting up to 10 s).
    std::vector<std::string> ask(const std::string& command, int lines) {
        std::vector<std::string> out;
        if (fd_ < 0) return out;
        const std::string line = command + "\n";
        if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) return out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            size_t pos;
            while (int(out.size()) < lines && (pos = in_.find('\n')) != std::string::npos) {
                out.push_back(in_.substr(0, pos));
                in_.erase(0, pos + 1);
            }
            if (int(out.size()) >= lines || std::chrono::steady_clock::now() >= deadline) return out;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[512];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return out;
            in_.append(buf, size_t(n));
        }
    }

private:
    int fd_;
    std::string in_;
};

// Whether something listens on 127.0.0.1:port (or any address), from
// /proc/net/tcp: finding out by connecting would itself be a connection
// that closes just before the link's opens.
inline bool listening(uint16_t port) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);  // the header
    char want[8];
    std::snprintf(want, sizeof want, ":%04X", unsigned(port));
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == want) return true;
    }
    return false;
}

// A hamlib daemon of the test's own: `program -m 1 -T 127.0.0.1 -t PORT
// extra...`, its output in a log file (kept when ZORP_KEEP_DAEMON_LOGS is
// set, to look at after a failure).
class Daemon {
public:
    Daemon(std::string program, uint16_t port, std::vector<std::string> extra)
        : program_(std::move(program)), port_(port), extra_(std::move(extra)) {
        static std::atomic<int> counter{0};
        log_path_ = ::testing::TempDir() + "link_" + program_ + "_" + std::to_string(::getpid()) + "_" +
                    std::to_string(counter++) + ".log";
    }
    ~Daemon() {
        kill();
        if (!std::getenv("ZORP_KEEP_DAEMON_LOGS")) std::remove(log_path_.c_str());
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    // Starts it and waits (up to 20 s) until it listens. The log
    // is appended to across restarts.
    bool start() {
        if (pid_ > 0) return true;
        std::vector<std::string> args = {program_, "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port_)};
        args.insert(args.end(), extra_.begin(), extra_.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, log_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, program_.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) return false;
        pid_ = pid;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            if (listening(port_)) {
                // Someone else may listen there (a port taken between
                // free_port() and the start): then the daemon has gone.
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = -1;
                    ADD_FAILURE() << program_ << " ended at once: port " << port_ << " is taken by another program";
                    return false;
                }
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill();
        return false;
    }

    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    uint16_t port() const { return port_; }
    Endpoint endpoint() const { return Endpoint{"127.0.0.1", port_}; }

    std::string log() const {
        std::ifstream in(log_path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The positions the dummy rotator accepted, from its -vvvv log, in order.
    std::vector<AzEl> commanded() const { return positions(log()); }

    // The positions accepted since the last call (the log read on from
    // where the last call stopped).
    std::vector<AzEl> new_commanded() {
        std::ifstream in(log_path_);
        in.seekg(std::streamoff(read_to_));
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t end = rest.rfind('\n');
        if (end == std::string::npos) return {};
        read_to_ += end + 1;
        return positions(rest.substr(0, end + 1));
    }

    // How many times the log says a position was asked for (accepted or not).
    int position_requests() const {
        const std::string text = log();
        int n = 0;
        for (size_t at = text.find("rot_set_position called az="); at != std::string::npos;
             at = text.find("rot_set_position called az=", at + 1))
            ++n;
        return n;
    }

private:
    static std::vector<AzEl> positions(const std::string& text) {
        std::vector<AzEl> out;
        std::istringstream in(text);
        std::string line;
        constexpr std::string_view kTag = "dummy_rot_set_position called: ";
        while (std::getline(in, line)) {
            const size_t at = line.find(kTag);
            if (at == std::string::npos) continue;
            AzEl p;
            if (std::sscanf(line.c_str() + at + kTag.size(), "%lf %lf", &p.az, &p.el) == 2) out.push_back(p);
        }
        return out;
    }

    size_t read_to_ = 0;
    std::string program_;
    uint16_t port_;
    std::vector<std::string> extra_;
    std::string log_path_;
    pid_t pid_ = -1;
};

// A fake daemon on 127.0.0.1: records every line it is sent and answers
// each with what `answer` says (no answer for nullopt). Serves one
// connection at a time, as many in turn as come.
class FakeDaemon {
public:
    using Answer = std::function<std::optional<std::string>(const std::string&)>;

    // A daemon that does what it is told: a rotator of 0:360:90 that is
    // at once where it was sent (p answers the last P), a radio without
    // VFO mode, "RPRT 0" to every set command.
    static Answer obliging() {
        auto at = std::make_shared<std::string>("0.00\n0.00");
        return [at](const std::string& line) -> std::optional<std::string> {
            if (line == "\\chk_vfo") return "0";
            if (line == "\\dump_state")
                return "1\n1\nmin_az=0.000000\nmax_az=360.000000\nmin_el=0.000000\nmax_el=90.000000\n"
                       "south_zero=0\nrot_type=AzEl\ndone";
            if (line == "p") return *at;
            if (line.rfind("P ", 0) == 0) {
                double az = 0, el = 0;
                char buf[64];
                if (std::sscanf(line.c_str(), "P %lf %lf", &az, &el) == 2) {
                    std::snprintf(buf, sizeof buf, "%.2f\n%.2f", az, el);
                    *at = buf;
                }
            }
            return "RPRT 0";
        };
    }

    explicit FakeDaemon(Answer answer = obliging()) : answer_(std::move(answer)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 8) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
            return;
        }
        port_ = ntohs(a.sin_port);
        if (::pipe2(wake_, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
        thread_ = std::thread([this] { run(); });
    }
    ~FakeDaemon() {
        if (thread_.joinable()) {
            const char c = 'x';
            [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
            thread_.join();
        }
        for (int fd : {listen_, wake_[0], wake_[1]})
            if (fd >= 0) ::close(fd);
    }
    FakeDaemon(const FakeDaemon&) = delete;
    FakeDaemon& operator=(const FakeDaemon&) = delete;

    uint16_t port() const { return port_; }
    Endpoint endpoint() const { return Endpoint{"127.0.0.1", port_}; }

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    int connections() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return connections_;
    }

private:
    void run() {
        int client = -1;
        std::string in;
        for (;;) {
            pollfd p[2] = {{wake_[0], POLLIN, 0}, {client >= 0 ? client : listen_, POLLIN, 0}};
            if (::poll(p, 2, 1000) < 0) continue;
            if (p[0].revents) break;
            if (!p[1].revents) continue;
            if (client < 0) {
                client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    ++connections_;
                }
                in.clear();
                continue;
            }
            char buf[1024];
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0) {
                ::close(client);
                client = -1;
                continue;
            }
            in.append(buf, size_t(n));
            size_t pos;
            while ((pos = in.find('\n')) != std::string::npos) {
                const std::string line = in.substr(0, pos);
                in.erase(0, pos + 1);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    lines_.push_back(line);
                }
                if (const auto reply = answer_(line)) {
                    const std::string out = *reply + "\n";
                    [[maybe_unused]] ssize_t w = ::send(client, out.data(), out.size(), MSG_NOSIGNAL);
                }
            }
        }
        if (client >= 0) ::close(client);
    }

    Answer answer_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    int connections_ = 0;
};

// A hostile daemon on 127.0.0.1: at each connection it first sends
// `opening` (once, or with `forever` again and again as fast as the link
// takes it, until the link closes), then answers what it is sent as an
// obliging daemon does. Counts its connections and the bytes it sent.
class FloodDaemon {
public:
    FloodDaemon(std::string opening, bool forever) : opening_(std::move(opening)), forever_(forever) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 8) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
            return;
        }
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~FloodDaemon() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listen_ >= 0) ::close(listen_);
    }
    FloodDaemon(const FloodDaemon&) = delete;
    FloodDaemon& operator=(const FloodDaemon&) = delete;

    Endpoint endpoint() const { return Endpoint{"127.0.0.1", port_}; }
    int connections() const { return connections_; }
    uint64_t bytes_sent() const { return sent_; }

private:
    // Sends all of `data` unless the link goes away or the test ends.
    bool send_all(int fd, std::string_view data) {
        while (!data.empty() && !stop_) {
            const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                data.remove_prefix(size_t(n));
                sent_ += uint64_t(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 20);
                continue;
            }
            return false;
        }
        return data.empty();
    }

    void run() {
        const auto answer = FakeDaemon::obliging();
        while (!stop_) {
            pollfd lp{listen_, POLLIN, 0};
            if (::poll(&lp, 1, 20) <= 0) continue;
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++connections_;
            bool open = send_all(client, opening_);
            while (open && forever_ && !stop_) open = send_all(client, opening_);
            std::string in;
            while (open && !stop_) {
                pollfd p{client, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                char buf[1024];
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0) break;
                in.append(buf, size_t(n));
                size_t pos;
                while (open && (pos = in.find('\n')) != std::string::npos) {
                    const std::string line = in.substr(0, pos);
                    in.erase(0, pos + 1);
                    if (const auto reply = answer(line)) open = send_all(client, *reply + "\n");
                }
            }
            ::close(client);
        }
    }

    std::string opening_;
    bool forever_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<uint64_t> sent_{0};
};

}  // namespace zorp::link::test

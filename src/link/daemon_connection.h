// One TCP connection to a hamlib daemon (rotctld or rigctld) speaking its
// default protocol: a command is one line, answered by as many lines as its
// reply shape in the protocol table says (link/hamlib_protocol.h).
//
// Nothing here waits long: sockets are non-blocking and every poll() waits
// at most 50 ms. In the normal (interactive) mode no call waits at all:
// connecting, writing and reading go on a little at each service() call, and
// up to four commands may be on their way at once (the daemon answers them
// in order). In scripted mode each step is awaited within its timeout (the
// connection within connect_timeout_ms, every reply within
// reply_timeout_ms), so that a scripted run sends the same commands every
// time.
//
// A daemon that cannot be reached, that closes the connection, or that does
// not answer a command within reply_timeout_ms is tried again after a
// backoff on the tracking clock: 1 s, 2 s, 4 s ... up to 30 s. The backoff
// starts again from 1 s once a connection has carried a reply.
//
// Whatever the daemon sends, a call costs time in proportion to the bytes
// it reads and reads at most 256 KiB, and the connection holds little: a
// reply line longer than 64 KiB, or a reply of more than 64 KiB or 200
// lines, drops the connection (reported once a run) and it is tried again
// as for a lost daemon. Lines nobody asked for are skipped.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>

#include "link/hamlib_protocol.h"
#include "link/link_options.h"

namespace zorp::link {

struct Reply {
    Command command = Command::kQuit;  // as given to submit()
    std::string line;                  // the command line sent
    std::vector<std::string> lines;    // the reply's lines (without newlines)
    bool cut = false;  // a kUntilDone reply whose end never came (given up after the reply timeout)
};

struct ConnectionTimeouts {
    int connect_ms = 2000;
    int reply_ms = 2000;
};

class DaemonConnection {
public:
    // `label` names the device in messages ("rotator", "radio"); messages go
    // to `messages`, which must outlive the connection.
    DaemonConnection(std::string label, Endpoint endpoint, ConnectionTimeouts timeouts, bool scripted,
                     std::vector<std::string>& messages);
    ~DaemonConnection();
    DaemonConnection(const DaemonConnection&) = delete;
    DaemonConnection& operator=(const DaemonConnection&) = delete;

    // Connects when an attempt is due (at the first call, then after each
    // backoff), reads replies, notices a lost connection or a missing reply.
    void service(double now);

    bool connected() const { return state_ == State::kConnected; }
    // True once after each new connection.
    bool take_connected_event();

    // Queues a command with its arguments. A queued command of the same
    // kind that has not been sent yet is replaced (only the newest value
    // matters). Ignored when not connected.
    void submit(Command command, std::string_view args = {});
    // Sends what is queued; in scripted mode awaits each reply.
    void flush();
    // Waits (in polls of at most 50 ms) until every queued command has been
    // answered or timeout_ms has passed.
    void drain(int timeout_ms);
    std::vector<Reply> take_replies();
    // Commands sent or queued and not yet answered.
    size_t pending() const { return queue_.size() + in_flight_.size(); }

    // Says "q" to the daemon (without waiting) and closes the connection.
    void close();

    // The tracking-clock time of the next connection attempt while not
    // connected.
    const Endpoint& endpoint() const { return endpoint_; }

private:
    enum class State { kIdle, kResolving, kConnecting, kConnected };
    struct Address {
        sockaddr_storage addr{};
        socklen_t len = 0;
    };
    struct Sent {
        Command command;
        std::string line;
        std::chrono::steady_clock::time_point at;
        std::vector<std::string> lines;  // of the reply so far
        size_t bytes = 0;
    };
    struct Queued {
        Command command;
        std::string line;
    };
    struct ResolveJob;

    void start_attempt();
    void after_resolve();
    void try_next_address();
    void check_connecting(int wait_ms);
    void connected_now();
    void fail(const std::string& reason);
    void lost(const std::string& reason, bool once = false);
    void take_line(std::string_view line);
    void close_socket();
    void read_available();
    bool write_pending(int wait_ms);
    void send_queued(size_t max_in_flight);
    bool reply_overdue() const;
    void overdue();
    std::string prefix() const;

    std::string label_;
    Endpoint endpoint_;
    ConnectionTimeouts timeouts_;
    bool scripted_;
    std::vector<std::string>& messages_;

    State state_ = State::kIdle;
    int fd_ = -1;
    bool attempted_ = false;
    double now_ = 0;
    double next_attempt_ = 0;
    int failures_ = 0;
    bool replied_ = false;
    bool connected_event_ = false;
    std::shared_ptr<ResolveJob> resolve_;
    std::chrono::steady_clock::time_point phase_start_{};
    std::vector<Address> addresses_;
    size_t next_address_ = 0;
    std::string last_error_;

    std::deque<Queued> queue_;
    std::deque<Sent> in_flight_;
    std::string out_;
    std::string in_;
    size_t in_start_ = 0;  // where in_'s unread bytes begin
    std::vector<Reply> replies_;
    std::vector<std::string> reported_once_;
};

}  // namespace zorp::link

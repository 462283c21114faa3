/*
 * Keeps a line-based TCP session to a daemon going as a state machine: service() moves it from
 * idle through name lookup and connecting to connected, while fail() and lost() bring it back to
 * idle with a growing delay. submit() fills queue_, flush() or drain() moves commands on to out_
 * and in_flight_, and received lines are matched to the front of in_flight_ and leave through
 * take_replies(). Reading and writing can end in lost(), which empties these buffers, so state_ is
 * looked at again after them. The backoff counts from the time last given to service().
 */
#include "link/daemon_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace zorp::link {

namespace {

std::string errno_text(int err) {
    char buf[128];
    // The GNU strerror_r returns the text (which may not be buf); unlike
    // strerror it is safe beside other threads.
    return std::string(strerror_r(err, buf, sizeof buf));
}

using Clock = std::chrono::steady_clock;

constexpr int kMaxPollMs = 50;
// For interactive mode; scripted runs have one command in flight at a time.
constexpr size_t kMaxInFlight = 4;
constexpr size_t kMaxLine = 64 * 1024;
constexpr size_t kMaxReplyBytes = 64 * 1024;
constexpr size_t kMaxReplyLines = 200;
constexpr size_t kMaxReadPerCall = 256 * 1024;

int elapsed_ms(Clock::time_point since) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

std::string seconds_text(int ms) {
    std::string s = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        // Adding 1000 keeps the leading zeros: 2050 ms gives "1050", then "050", then "05", so the
        // text is "2.05 s". The remainder is not 0 here, so the loop below stops at a digit.
        std::string frac = std::to_string(1000 + ms % 1000).substr(1);
        while (frac.back() == '0') frac.pop_back();
        s += "." + frac;
    }
    return s + " s";
}

// 1, 2, 4, 8, 16, 30, 30 ... seconds for the first, second ... failure in a row.
int backoff_seconds(int& failures) {
    // The shift is capped at 5 so that it cannot overflow after many failures: 4 failures give 16,
    // and 5 give 32, cut to 30.
    const int s = std::min(30, 1 << std::min(failures, 5));
    ++failures;
    return s;
}

}  // namespace

// A host name looked up on a thread of its own, so that a slow name server
// never holds up the tracking loop. The thread owns a share of the job; a
// lookup that is given up on just finishes into a job nobody reads.
struct DaemonConnection::ResolveJob {
    // Guards the fields below, which the lookup thread fills in together.
    std::mutex mutex;
    bool done = false;
    std::vector<Address> addresses;
    std::string error;
};

DaemonConnection::DaemonConnection(std::string label, Endpoint endpoint, ConnectionTimeouts timeouts, bool scripted,
                                   std::vector<std::string>& messages)
    : label_(std::move(label)),
      endpoint_(std::move(endpoint)),
      timeouts_(timeouts),
      scripted_(scripted),
      messages_(messages) {}

DaemonConnection::~DaemonConnection() {
    // Closes without the goodbye that close() sends. A lookup still running keeps its own share of
    // the job and does not touch this object.
    close_socket();
}

std::string DaemonConnection::prefix() const {
    return label_ + " " + endpoint_.text() + ": ";
}

bool DaemonConnection::take_connected_event() {
    const bool e = connected_event_;
    connected_event_ = false;
    return e;
}

void DaemonConnection::service(double now) {
    // Kept for fail() and lost(), which set the next attempt on this clock and not on the steady
    // clock that times the phases.
    now_ = now;
    switch (state_) {
    case State::kIdle:
        // A clock set back by more than the longest backoff does not put
        // the next attempt off for that long.
        if (next_attempt_ - now > 30) next_attempt_ = now;
        // The first attempt does not depend on the clock, which may start at any value.
        if (!attempted_ || now >= next_attempt_) start_attempt();
        break;
    case State::kResolving: {
        bool done = false;
        {
            // Released before after_resolve(), which takes the same non-recursive mutex.
            std::lock_guard<std::mutex> lock(resolve_->mutex);
            done = resolve_->done;
        }
        if (done)
            after_resolve();
        else if (elapsed_ms(phase_start_) >= timeouts_.connect_ms)
            fail("no answer from the name lookup within " + seconds_text(timeouts_.connect_ms));
        break;
    }
    case State::kConnecting:
        check_connecting(scripted_ ? timeouts_.connect_ms : 0);
        break;
    case State::kConnected:
        // Reading comes first, so that a reply already waiting in the socket is not counted as
        // overdue. Reading and overdue() may each lose the connection, hence the state checks.
        read_available();
        if (state_ == State::kConnected && reply_overdue()) overdue();
        if (state_ == State::kConnected) write_pending(0);
        break;
    }
}

void DaemonConnection::start_attempt() {
    attempted_ = true;
    addresses_.clear();
    next_address_ = 0;
    last_error_.clear();

    const std::string port = std::to_string(endpoint_.port);
    Address a;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a.addr);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.addr);
    // A host written as a numeric address needs no lookup thread and goes straight to connect().
    if (inet_pton(AF_INET, endpoint_.host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(endpoint_.port);
        a.len = sizeof(sockaddr_in);
        addresses_.push_back(a);
        try_next_address();
        return;
    }
    a = Address{};
    if (inet_pton(AF_INET6, endpoint_.host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(endpoint_.port);
        a.len = sizeof(sockaddr_in6);
        addresses_.push_back(a);
        try_next_address();
        return;
    }

    auto job = std::make_shared<ResolveJob>();
    try {
        // The thread captures the job, host and port by value and not this, so it may outlive the
        // connection object.
        std::thread([job, host = endpoint_.host, port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_flags = AI_NUMERICSERV;
            addrinfo* res = nullptr;
            const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
            std::vector<Address> found;
            for (addrinfo* p = res; p; p = p->ai_next) {
                if (p->ai_addrlen > sizeof(sockaddr_storage)) continue;
                Address x;
                std::memcpy(&x.addr, p->ai_addr, p->ai_addrlen);
                x.len = socklen_t(p->ai_addrlen);
                found.push_back(x);
            }
            if (res) freeaddrinfo(res);
            // Taken after getaddrinfo() has returned: service() locks this mutex while it waits
            // for the lookup, and would otherwise be held up by the name server.
            std::lock_guard<std::mutex> lock(job->mutex);
            job->addresses = std::move(found);
            if (rc != 0) job->error = gai_strerror(rc);
            job->done = true;
        }).detach();
    } catch (const std::exception& e) {
        // std::thread throws when no thread can be started; that counts as a failed attempt and is
        // tried again after the backoff.
        fail(std::string("cannot look up the host: ") + e.what());
        return;
    }
    resolve_ = std::move(job);
    state_ = State::kResolving;
    phase_start_ = Clock::now();
    // Scripted runs wait here until the lookup is done or its time is up. service() then handles
    // either outcome in state kResolving, at the same tracking time.
    if (scripted_) {
        while (elapsed_ms(phase_start_) < timeouts_.connect_ms) {
            {
                std::lock_guard<std::mutex> lock(resolve_->mutex);
                if (resolve_->done) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        service(now_);
    }
}

void DaemonConnection::after_resolve() {
    std::string error;
    {
        // The lock ends before reset(), which may destroy the job and its mutex with it.
        std::lock_guard<std::mutex> lock(resolve_->mutex);
        addresses_ = resolve_->addresses;
        error = resolve_->error;
    }
    resolve_.reset();
    // An empty list fails as well, then without an error text.
    if (!error.empty() || addresses_.empty()) {
        fail("cannot resolve " + endpoint_.host + (error.empty() ? "" : ": " + error));
        return;
    }
    try_next_address();
}

void DaemonConnection::try_next_address() {
    while (next_address_ < addresses_.size()) {
        // The index moves on before the attempt, so that if this address fails later in
        // check_connecting(), the next call goes on with the one after it.
        const Address& a = addresses_[next_address_++];
        const int fd = ::socket(a.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            last_error_ = errno_text(errno);
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.len) == 0) {
            fd_ = fd;
            connected_now();
            return;
        }
        // The usual outcome for a non-blocking socket: the handshake is under way. The time starts
        // anew for each address, so a host with three silent addresses may take 6 s at the default
        // 2000 ms.
        if (errno == EINPROGRESS) {
            fd_ = fd;
            state_ = State::kConnecting;
            phase_start_ = Clock::now();
            check_connecting(scripted_ ? timeouts_.connect_ms : 0);
            return;
        }
        // Saved before close(), which may change errno.
        last_error_ = errno_text(errno);
        ::close(fd);
    }
    fail(last_error_.empty() ? "no address to connect to" : last_error_);
}

void DaemonConnection::check_connecting(int wait_ms) {
    const Clock::time_point start = Clock::now();
    for (;;) {
        const int waited = elapsed_ms(start);
        const int left_connect = timeouts_.connect_ms - elapsed_ms(phase_start_);
        // The shortest of the three limits, but not below 0, since a negative timeout makes poll()
        // wait without end. With wait_ms 0 it is a mere look; with 2000 ms to wait and 30 ms left
        // to connect it is 30.
        const int slice = std::max(0, std::min({kMaxPollMs, wait_ms - waited, left_connect}));
        pollfd p{fd_, POLLOUT, 0};
        const int rc = ::poll(&p, 1, slice);
        if (rc > 0) {
            int err = 0;
            socklen_t len = sizeof err;
            // A ready socket means that the connect has ended, well or badly; SO_ERROR tells
            // which.
            if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            if (err == 0) {
                connected_now();
                return;
            }
            last_error_ = errno_text(err);
            close_socket();
            // This may come back into check_connecting() for the next address, so nothing here may
            // be used after it.
            try_next_address();
            return;
        }
        // An interrupted poll() falls through to the deadlines below and is repeated if time is
        // left.
        if (rc < 0 && errno != EINTR) {
            last_error_ = errno_text(errno);
            close_socket();
            try_next_address();
            return;
        }
        if (elapsed_ms(phase_start_) >= timeouts_.connect_ms) {
            last_error_ = "no answer within " + seconds_text(timeouts_.connect_ms);
            close_socket();
            try_next_address();
            return;
        }
        if (elapsed_ms(start) >= wait_ms) return;  // still connecting
    }
}

void DaemonConnection::connected_now() {
    state_ = State::kConnected;
    connected_event_ = true;
    // failures_ is left alone here: a daemon that accepts connections but drops them unanswered
    // must still meet growing delays. take_line() clears it at the first whole reply.
    replied_ = false;
    queue_.clear();
    in_flight_.clear();
    out_.clear();
    in_.clear();
    // read_available() may have left this past the end of in_ when a line made it lose the
    // connection.
    in_start_ = 0;
    messages_.push_back(prefix() + "connected");
}

void DaemonConnection::fail(const std::string& reason) {
    // Drops the socket and the lookup job, whichever of them there is; the next attempt starts
    // again from the host name.
    close_socket();
    resolve_.reset();
    state_ = State::kIdle;
    const int delay = backoff_seconds(failures_);
    next_attempt_ = now_ + delay;
    messages_.push_back(prefix() + "cannot connect (" + reason + "); retrying in " + std::to_string(delay) + " s");
}

// With `once`, the reason is reported the first time only: a daemon that
// does the same at every connection fills no screen with it.
void DaemonConnection::lost(const std::string& reason, bool once) {
    // Commands queued or in flight are dropped, not sent again on the next connection, but
    // replies_ is kept: answers that came in whole before the loss can still be taken. References
    // into in_flight_ and views into in_ are invalid after this call.
    close_socket();
    state_ = State::kIdle;
    queue_.clear();
    in_flight_.clear();
    out_.clear();
    in_.clear();
    in_start_ = 0;
    const int delay = backoff_seconds(failures_);
    next_attempt_ = now_ + delay;
    if (once) {
        // The state and the backoff are already set, so a repeated reason skips just the message.
        if (std::find(reported_once_.begin(), reported_once_.end(), reason) != reported_once_.end()) return;
        reported_once_.push_back(reason);
        messages_.push_back(prefix() + "connection lost (" + reason + "); retrying in " + std::to_string(delay) +
                            " s, and again whenever it happens, without a further message");
        return;
    }
    messages_.push_back(prefix() + "connection lost (" + reason + "); retrying in " + std::to_string(delay) + " s");
}

void DaemonConnection::close_socket() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void DaemonConnection::close() {
    // Commands still in queue_ are dropped; only what is already in out_ goes ahead of the
    // goodbye. The next attempt is not put off, so a later service() may connect again.
    if (state_ == State::kConnected && fd_ >= 0) {
        // A polite goodbye, if the socket takes it at once: after what is
        // still to go, never inside a line half sent.
        out_ += command_line(Command::kQuit);
        out_ += '\n';
        std::string_view rest = out_;
        while (!rest.empty()) {
            const ssize_t n = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                rest.remove_prefix(size_t(n));
            else if (!(n < 0 && errno == EINTR))
                break;  // full or gone: the daemon sees the end of the connection
        }
    }
    close_socket();
    resolve_.reset();
    queue_.clear();
    in_flight_.clear();
    out_.clear();
    in_.clear();
    in_start_ = 0;
    state_ = State::kIdle;
}

// One reply line: part of the reply to the oldest command in flight, or a
// line nobody asked for (skipped).
void DaemonConnection::take_line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (in_flight_.empty()) return;
    Sent& s = in_flight_.front();
    s.lines.emplace_back(line);
    // The 1 stands for the newline, so that empty lines count too.
    s.bytes += line.size() + 1;
    const CommandSpec& spec = command_spec(s.command);
    // The limits apply while a reply is unfinished: its 201st line drops the connection if the
    // reply is still open then. lost() clears in_flight_, so s must not be used after it.
    if (!reply_complete(spec, s.lines)) {
        if (s.bytes > kMaxReplyBytes || s.lines.size() > kMaxReplyLines)
            lost("a reply of more than " + std::to_string(kMaxReplyLines) + " lines or " +
                     std::to_string(kMaxReplyBytes / 1024) + " KiB",
                 true);
        return;
    }
    // The strings are moved out of s, which pop_front() then destroys.
    replies_.push_back(Reply{s.command, std::move(s.line), std::move(s.lines)});
    in_flight_.pop_front();
    if (!replied_) {
        replied_ = true;
        failures_ = 0;
    }
}

// Reads what has come (at most kMaxReadPerCall bytes a call) and takes its
// whole lines, each looked at once: the cost is in proportion to the bytes.
void DaemonConnection::read_available() {
    bool eof = false;
    std::string error;
    char buf[4096];
    size_t read_now = 0;
    while (read_now < kMaxReadPerCall && state_ == State::kConnected) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            read_now += size_t(n);
            // What is left in in_ from before holds no newline, so the search starts at the new
            // bytes. With "RPR" kept and " 0\nab" arriving, it starts at 3, finds the newline at
            // 5, takes "RPR 0" and leaves "ab".
            const size_t scan_from = in_.size();
            in_.append(buf, size_t(n));
            // Whole lines from where the unread bytes begin.
            size_t pos = in_.find('\n', scan_from);
            while (pos != std::string::npos && state_ == State::kConnected) {
                take_line(std::string_view(in_).substr(in_start_, pos - in_start_));
                in_start_ = pos + 1;
                pos = in_.find('\n', in_start_);
            }
            // Must come before the erase: after lost() in_ is empty while in_start_ may lie past
            // its end, and erase() would throw.
            if (state_ != State::kConnected) return;
            // Keep only the unfinished line.
            in_.erase(0, in_start_);
            in_start_ = 0;
            // Checked after the whole lines are taken, so that it measures one unfinished line and
            // not a burst of short ones.
            if (in_.size() > kMaxLine) {
                lost("a reply line longer than " + std::to_string(kMaxLine / 1024) + " KiB", true);
                return;
            }
            continue;
        }
        // The peer has closed. Lines that came before have been taken already, so their replies
        // survive lost().
        if (n == 0) {
            eof = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) error = errno_text(errno);
        break;
    }
    if (state_ != State::kConnected) return;
    if (!error.empty())
        lost(error);
    else if (eof)
        lost("closed by the daemon");
}

// Returns false when the connection is gone and true otherwise, even with bytes left in out_. With
// wait_ms 0 a full socket ends the call at once; with more, the time covers the whole call, and
// running out of it drops the connection.
bool DaemonConnection::write_pending(int wait_ms) {
    const Clock::time_point start = Clock::now();
    while (!out_.empty() && state_ == State::kConnected) {
        const ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            // send() may take a part only; the rest stays, even from the middle of a line.
            out_.erase(0, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int left = wait_ms - elapsed_ms(start);
            if (left <= 0) {
                if (wait_ms > 0) {
                    lost("cannot send within " + seconds_text(wait_ms));
                    return false;
                }
                return true;  // the rest goes at the next call
            }
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, std::min(kMaxPollMs, left));
            continue;
        }
        // A result of 0 sets no errno, so it is reported as a broken pipe.
        lost(errno_text(n < 0 ? errno : EPIPE));
        return false;
    }
    return state_ == State::kConnected;
}

void DaemonConnection::submit(Command command, std::string_view args) {
    if (state_ != State::kConnected) return;
    std::string line = command_line(command, args);
    // A replaced command keeps its place in the queue. One already moved to out_ is no longer
    // found here and still goes out.
    for (Queued& q : queue_)
        if (q.command == command) {
            q.line = std::move(line);
            return;
        }
    queue_.push_back(Queued{command, std::move(line)});
}

void DaemonConnection::send_queued(size_t max_in_flight) {
    // Moves commands to out_ without writing them; write_pending() does that. Commands without a
    // reply take no place in flight, so a limit of 1 may let several of them pass before one that
    // is answered.
    while (!queue_.empty() && in_flight_.size() < max_in_flight) {
        Queued q = std::move(queue_.front());
        queue_.pop_front();
        out_ += q.line;
        out_ += '\n';
        if (command_spec(q.command).shape == ReplyShape::kNone) continue;
        // The reply time runs from here, not from when the socket takes the bytes.
        in_flight_.push_back(Sent{q.command, std::move(q.line), Clock::now(), {}, 0});
    }
}

// The oldest reply has not come within the reply timeout. A reply that
// runs up to a "done" line and has begun is taken as it stands (a daemon of
// another protocol version may end it otherwise); any other drops the
// connection.
void DaemonConnection::overdue() {
    // Needs a command in flight, which reply_overdue() has made sure of.
    Sent& s = in_flight_.front();
    if (command_spec(s.command).shape == ReplyShape::kUntilDone && !s.lines.empty()) {
        replies_.push_back(Reply{s.command, std::move(s.line), std::move(s.lines), true});
        in_flight_.pop_front();
        return;
    }
    lost("no reply within " + seconds_text(timeouts_.reply_ms));
}

bool DaemonConnection::reply_overdue() const {
    // Replies come in the order of the commands, so the front one is the oldest.
    return !in_flight_.empty() && elapsed_ms(in_flight_.front().at) >= timeouts_.reply_ms;
}

void DaemonConnection::flush() {
    if (state_ != State::kConnected) return;
    if (!scripted_) {
        send_queued(kMaxInFlight);
        write_pending(0);
        return;
    }
    // One command at a time, each reply awaited.
    while (state_ == State::kConnected && (!queue_.empty() || !in_flight_.empty())) {
        // After commands without a reply in_flight_ is still empty; the inner loop is then
        // skipped.
        if (in_flight_.empty()) send_queued(1);
        if (!write_pending(timeouts_.reply_ms)) return;
        while (state_ == State::kConnected && !in_flight_.empty()) {
            // Looked at before each wait, so a silent daemon is noticed within about one poll of
            // its time.
            if (reply_overdue()) {
                overdue();
                if (state_ != State::kConnected) return;
                continue;
            }
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, kMaxPollMs);
            read_available();
        }
    }
}

void DaemonConnection::drain(int timeout_ms) {
    const Clock::time_point start = Clock::now();
    while (state_ == State::kConnected && (!queue_.empty() || !in_flight_.empty())) {
        // Repeated in the loop, because each reply that comes in makes room for another command.
        send_queued(scripted_ ? 1 : kMaxInFlight);
        if (!write_pending(0)) return;
        const int left = timeout_ms - elapsed_ms(start);
        // Unlike flush(), this does not act on an overdue reply: when the time is up it returns
        // with commands still pending.
        if (left <= 0) return;
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, std::min(kMaxPollMs, left));
        read_available();
    }
}

std::vector<Reply> DaemonConnection::take_replies() {
    std::vector<Reply> out;
    // The swap leaves replies_ empty, so each reply is handed out once.
    out.swap(replies_);
    return out;
}

}  // namespace zorp::link

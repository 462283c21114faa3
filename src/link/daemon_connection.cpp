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
constexpr size_t kMaxInFlight = 4;
constexpr size_t kMaxLine = 64 * 1024;

int elapsed_ms(Clock::time_point since) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

std::string seconds_text(int ms) {
    std::string s = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string frac = std::to_string(1000 + ms % 1000).substr(1);
        while (frac.back() == '0') frac.pop_back();
        s += "." + frac;
    }
    return s + " s";
}

// 1, 2, 4, 8, 16, 30, 30 ... seconds for the first, second ... failure in a row.
int backoff_seconds(int& failures) {
    const int s = std::min(30, 1 << std::min(failures, 5));
    ++failures;
    return s;
}

}  // namespace

// A host name looked up on a thread of its own, so that a slow name server
// never holds up the tracking loop. The thread owns a share of the job; a
// lookup that is given up on just finishes into a job nobody reads.
struct DaemonConnection::ResolveJob {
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
    now_ = now;
    switch (state_) {
    case State::kIdle:
        // A clock set back by more than the longest backoff does not put
        // the next attempt off for that long.
        if (next_attempt_ - now > 30) next_attempt_ = now;
        if (!attempted_ || now >= next_attempt_) start_attempt();
        break;
    case State::kResolving: {
        bool done = false;
        {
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
        read_available();
        if (state_ == State::kConnected && reply_overdue())
            lost("no reply within " + seconds_text(timeouts_.reply_ms));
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
            std::lock_guard<std::mutex> lock(job->mutex);
            job->addresses = std::move(found);
            if (rc != 0) job->error = gai_strerror(rc);
            job->done = true;
        }).detach();
    } catch (const std::exception& e) {
        fail(std::string("cannot look up the host: ") + e.what());
        return;
    }
    resolve_ = std::move(job);
    state_ = State::kResolving;
    phase_start_ = Clock::now();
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
        std::lock_guard<std::mutex> lock(resolve_->mutex);
        addresses_ = resolve_->addresses;
        error = resolve_->error;
    }
    resolve_.reset();
    if (!error.empty() || addresses_.empty()) {
        fail("cannot resolve " + endpoint_.host + (error.empty() ? "" : ": " + error));
        return;
    }
    try_next_address();
}

void DaemonConnection::try_next_address() {
    while (next_address_ < addresses_.size()) {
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
        if (errno == EINPROGRESS) {
            fd_ = fd;
            state_ = State::kConnecting;
            phase_start_ = Clock::now();
            check_connecting(scripted_ ? timeouts_.connect_ms : 0);
            return;
        }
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
        const int slice = std::max(0, std::min({kMaxPollMs, wait_ms - waited, left_connect}));
        pollfd p{fd_, POLLOUT, 0};
        const int rc = ::poll(&p, 1, slice);
        if (rc > 0) {
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            if (err == 0) {
                connected_now();
                return;
            }
            last_error_ = errno_text(err);
            close_socket();
            try_next_address();
            return;
        }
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
    replied_ = false;
    queue_.clear();
    in_flight_.clear();
    out_.clear();
    in_.clear();
    messages_.push_back(prefix() + "connected");
}

void DaemonConnection::fail(const std::string& reason) {
    close_socket();
    resolve_.reset();
    state_ = State::kIdle;
    const int delay = backoff_seconds(failures_);
    next_attempt_ = now_ + delay;
    messages_.push_back(prefix() + "cannot connect (" + reason + "); retrying in " + std::to_string(delay) + " s");
}

void DaemonConnection::lost(const std::string& reason) {
    close_socket();
    state_ = State::kIdle;
    queue_.clear();
    in_flight_.clear();
    out_.clear();
    in_.clear();
    const int delay = backoff_seconds(failures_);
    next_attempt_ = now_ + delay;
    messages_.push_back(prefix() + "connection lost (" + reason + "); retrying in " + std::to_string(delay) + " s");
}

void DaemonConnection::close_socket() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void DaemonConnection::close() {
    close_socket();
    resolve_.reset();
    queue_.clear();
    in_flight_.clear();
    out_.clear();
    in_.clear();
    state_ = State::kIdle;
}

void DaemonConnection::read_available() {
    bool eof = false;
    std::string error;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            in_.append(buf, size_t(n));
            continue;
        }
        if (n == 0) {
            eof = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) error = errno_text(errno);
        break;
    }
    size_t pos;
    while ((pos = in_.find('\n')) != std::string::npos) {
        std::string line = in_.substr(0, pos);
        in_.erase(0, pos + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (in_flight_.empty()) continue;  // a line nobody asked for
        Sent s = std::move(in_flight_.front());
        in_flight_.pop_front();
        replies_.push_back(Reply{s.kind, std::move(s.line), std::move(line)});
        if (!replied_) {
            replied_ = true;
            failures_ = 0;
        }
    }
    if (!error.empty())
        lost(error);
    else if (eof)
        lost("closed by the daemon");
    else if (in_.size() > kMaxLine)
        lost("reply line too long");
}

bool DaemonConnection::write_pending(int wait_ms) {
    const Clock::time_point start = Clock::now();
    while (!out_.empty() && state_ == State::kConnected) {
        const ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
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
        lost(errno_text(n < 0 ? errno : EPIPE));
        return false;
    }
    return state_ == State::kConnected;
}

void DaemonConnection::submit(int kind, std::string line) {
    if (state_ != State::kConnected) return;
    for (Queued& q : queue_)
        if (q.kind == kind) {
            q.line = std::move(line);
            return;
        }
    queue_.push_back(Queued{kind, std::move(line)});
}

void DaemonConnection::send_queued(size_t max_in_flight) {
    while (!queue_.empty() && in_flight_.size() < max_in_flight) {
        Queued q = std::move(queue_.front());
        queue_.pop_front();
        out_ += q.line;
        out_ += '\n';
        in_flight_.push_back(Sent{q.kind, std::move(q.line), Clock::now()});
    }
}

bool DaemonConnection::reply_overdue() const {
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
        if (in_flight_.empty()) send_queued(1);
        if (!write_pending(timeouts_.reply_ms)) return;
        while (state_ == State::kConnected && !in_flight_.empty()) {
            if (reply_overdue()) {
                lost("no reply within " + seconds_text(timeouts_.reply_ms));
                return;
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
        send_queued(scripted_ ? 1 : kMaxInFlight);
        if (!write_pending(0)) return;
        const int left = timeout_ms - elapsed_ms(start);
        if (left <= 0) return;
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, std::min(kMaxPollMs, left));
        read_available();
    }
}

std::vector<Reply> DaemonConnection::take_replies() {
    std::vector<Reply> out;
    out.swap(replies_);
    return out;
}

}  // namespace zorp::link

// The rotator and radio link against daemons that answer arbitrary bytes
// and close at random, with arbitrary limits, park position, frequencies,
// transmitter and readings. Every command the link sends must be one of the
// protocol's, every P inside the limits the link drives within, every F and
// I a frequency --downlink would accept, and every message free of control
// characters.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "link/hamlib_link.h"
#include "link/hamlib_protocol.h"

namespace {

using namespace zorp;
using namespace zorp::link;

// The line being checked, shown when a check fails.
const std::string* g_line = nullptr;
// Null while a radio line is checked, so a failure there is printed without rotator limits.
const RotatorLimits* g_limits = nullptr;

void check(bool ok) {
    if (ok) return;
    if (g_line) std::fprintf(stderr, "fuzz_link: bad line '%s'\n", g_line->c_str());
    if (g_limits)
        std::fprintf(stderr, "fuzz_link: limits %g:%g:%g\n", g_limits->az_min, g_limits->az_max, g_limits->el_max);
    __builtin_trap();
}

// A listening socket on 127.0.0.1 and the one connection the link has to
// it at a time, all non-blocking.
struct FakeEnd {
    int listen_fd = -1;
    int conn = -1;
    uint16_t port = 0;
    std::string in;  // what the link sent, not yet checked

    // The port in the address stays 0, so the system picks a free one; getsockname then reads it
    // back for the link's configuration.
    FakeEnd() {
        listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_fd < 0 || ::bind(listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_fd, 16) != 0 || ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            std::abort();
        port = ntohs(a.sin_port);
    }
    ~FakeEnd() {
        drop();
        ::close(listen_fd);
    }
    // Emptying the buffer keeps half a line from the old connection from joining the first bytes
    // of the next. With no connection it just clears, so it may be called at any time.
    void drop() {
        if (conn >= 0) ::close(conn);
        conn = -1;
        in.clear();
    }
    // Takes a new connection (the link's latest) and what has come.
    void pump() {
        // Accepts until none is waiting; each one drops its predecessor, so the newest connection
        // is the one kept.
        for (;;) {
            const int c = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (c < 0) break;
            drop();
            conn = c;
        }
        if (conn < 0) return;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(conn, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                in.append(buf, size_t(n));
                continue;
            }
            // Zero means the link closed its end. A negative result, such as nothing to read yet,
            // leaves the connection in place for the next pump.
            if (n == 0) drop();
            break;
        }
    }
    void answer(const std::string& bytes) {
        // MSG_NOSIGNAL keeps a connection the link has already closed from killing the process
        // with SIGPIPE. Without a connection the answer is dropped.
        if (conn >= 0) [[maybe_unused]] const ssize_t n = ::send(conn, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    // The whole lines sent so far.
    std::vector<std::string> take_lines() {
        std::vector<std::string> out;
        size_t pos;
        // An unfinished line stays in the buffer for the next pump: "p\nP 10" gives "p" and keeps
        // "P 10".
        while ((pos = in.find('\n')) != std::string::npos) {
            out.push_back(in.substr(0, pos));
            in.erase(0, pos + 1);
        }
        return out;
    }
};

// A number the link wrote: digits, at most one '.', an optional '-'.
bool plain_number(const std::string& s, double& v) {
    // The character set shuts out what strtod would also take, such as exponents, "nan", "inf" and
    // leading blanks. The end test below then refuses "1.2.3", where strtod stops after 1.2.
    if (s.empty() || s.find_first_not_of("-.0123456789") != std::string::npos) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(v);
}

// Splits at every single space, so a doubled one gives an empty word and "P  10 20" fails the
// count of three in check_rotator_line. A trailing space adds no word.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        const size_t j = line.find(' ', i);
        w.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) break;
        i = j + 1;
    }
    return w;
}

void check_rotator_line(const std::string& line, const RotatorLimits& l) {
    g_line = &line;
    g_limits = &l;
    const auto c = command_of_line(line);
    check(c == Command::kSetPosition || c == Command::kGetPosition || c == Command::kDumpState || c == Command::kQuit);
    if (c != Command::kSetPosition) return;
    const auto w = words(line);
    double az = 0, el = 0;
    check(w.size() == 3 && plain_number(w[1], az) && plain_number(w[2], el));
    // The slack of 0.005 is half a unit of the second decimal: with az_max 359.996, a value
    // rounded to 360.00 still passes.
    check(az >= l.az_min - 0.005 && az <= l.az_max + 0.005);
    // No slack at the bottom; "-0.00" passes because negative zero compares equal to 0.
    check(el >= 0 && el <= l.el_max + 0.005);
}

void check_radio_line(const std::string& line) {
    g_line = &line;
    g_limits = nullptr;
    const auto c = command_of_line(line);
    check(c == Command::kSetFrequency || c == Command::kSetSplitVfo || c == Command::kSetSplitFrequency ||
          c == Command::kCheckVfo || c == Command::kQuit);
    if (c != Command::kSetFrequency && c != Command::kSetSplitFrequency) return;
    auto w = words(line);
    // The VFO word is optional, so it is taken out and both forms are checked as command and
    // frequency.
    if (w.size() == 3 && w[1] == "currVFO") w.erase(w.begin() + 1);
    // Must come before stoll, which throws on an empty word or one that overflows; 15 digits fit
    // easily in 64 bits.
    check(w.size() == 2 && !w[1].empty() && w[1].find_first_not_of("0123456789") == std::string::npos &&
          w[1].size() <= 15);
    check(frequency_in_range(std::stoll(w[1])));
}

// Three of the eight choices give NaN, infinity or a huge negative value, the other five an
// ordinary number.
double any_double(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return std::nan("");
    case 1: return INFINITY;
    case 2: return -1e300;
    default: return in.ConsumeFloatingPointInRange<double>(-1000, 1000);
    }
}

}  // namespace

// The input first fills the configuration, then chooses up to 64 steps: a reading, an idle call,
// an answer from one of the daemons, a dropped connection or nothing. check_sent follows every
// step and the final close, so a bad line is caught close to the step that caused it. The two ends
// are built before the configuration, which needs their ports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    FakeEnd rot, rig;

    LinkConfig cfg;
    cfg.rotator = Endpoint{"127.0.0.1", rot.port};
    cfg.radio = Endpoint{"127.0.0.1", rig.port};
    cfg.timeouts = {200, 200};
    cfg.close_wait_ms = 0;
    cfg.stuck_after_s = in.ConsumeFloatingPointInRange<double>(0, 2);
    if (in.ConsumeBool()) {
        RotatorLimits l;
        l.az_min = in.ConsumeFloatingPointInRange<double>(-360, 719);
        // The range is 1 to 720 degrees wide and ends at 720 at most. az_min stops at 719 so that
        // the lower bound here never passes the upper one, which FuzzedDataProvider would abort
        // on: 719 gives 720 to 720, -360 gives -359 to 360.
        l.az_max = in.ConsumeFloatingPointInRange<double>(l.az_min + 1, std::min(720.0, l.az_min + 720));
        l.el_max = in.ConsumeFloatingPointInRange<double>(0, 180);
        cfg.limits = l;
    }
    if (in.ConsumeBool())
        cfg.park = AzEl{in.ConsumeFloatingPointInRange<double>(-360, 720), in.ConsumeFloatingPointInRange<double>(0, 180)};
    cfg.threshold_deg = in.ConsumeFloatingPointInRange<double>(0.01, 90);
    if (in.ConsumeBool()) cfg.downlink_hz = in.ConsumeIntegralInRange<int64_t>(1, kMaxFrequencyHz);
    if (in.ConsumeBool()) cfg.uplink_hz = in.ConsumeIntegralInRange<int64_t>(1, kMaxFrequencyHz);
    if (in.ConsumeBool()) {
        Transmitter t;
        t.description = in.ConsumeRandomLengthString(40);
        t.invert = in.ConsumeBool();
        // The four edges are drawn independently, so a low edge may lie above its high one or be
        // negative.
        t.uplink_low_hz = in.ConsumeFloatingPointInRange<double>(-1e12, 1e15);
        t.uplink_high_hz = in.ConsumeFloatingPointInRange<double>(-1e12, 1e15);
        t.downlink_low_hz = in.ConsumeFloatingPointInRange<double>(-1e12, 1e15);
        t.downlink_high_hz = in.ConsumeFloatingPointInRange<double>(-1e12, 1e15);
        cfg.transmitter = t;
    }

    double clock = 0;
    // Kept between steps, so a reading that draws no new track carries the previous one again.
    std::vector<PassSample> track;
    {
        HamlibLink link(cfg);
        auto check_sent = [&] {
            rot.pump();
            rig.pump();
            // The limits are asked of the link, since the configuration may hold none.
            for (const std::string& l : rot.take_lines()) check_rotator_line(l, link.limits());
            for (const std::string& l : rig.take_lines()) check_radio_line(l);
            // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would
            // compare as negative and fail.
            for (const std::string& m : link.take_messages())
                for (char ch : m) check((unsigned char)ch >= 0x20 && ch != 0x7f);
            const std::string s = link.rotator_status() + link.radio_status();
            for (char ch : s) check((unsigned char)ch >= 0x20 && ch != 0x7f);
        };
        for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
            switch (in.ConsumeIntegralInRange<int>(0, 6)) {
            case 0:
            case 1: {
                LinkReading r;
                // The clock may step back by up to 2 s between readings.
                clock += in.ConsumeFloatingPointInRange<double>(-2, 60);
                r.clock_s = clock;
                r.az_deg = any_double(in);
                r.el_deg = any_double(in);
                r.range_rate_km_s = any_double(in);
                // Widened to 64 bits before the product: the largest draw, 2147483647, gives about
                // 2.1e15, far beyond 32 bits.
                r.beacon_hz = in.ConsumeIntegral<int32_t>() * int64_t(1'000'000);
                r.up = in.ConsumeBool();
                r.rise_known = in.ConsumeBool();
                r.rise_clock_s = clock + any_double(in);
                r.rise_az_deg = any_double(in);
                if (in.ConsumeBool()) {
                    track.clear();
                    const int n = in.ConsumeIntegralInRange<int>(0, 8);
                    double t = clock;
                    for (int i = 0; i < n; ++i) {
                        // Sample times never decrease but may repeat, while the angles may be NaN
                        // or infinite.
                        t += in.ConsumeFloatingPointInRange<double>(0, 120);
                        track.push_back({t, any_double(in), any_double(in)});
                    }
                }
                r.pass = track;
                link.update(r);
                break;
            }
            case 2:
                clock += in.ConsumeFloatingPointInRange<double>(0, 60);
                link.idle(clock);
                break;
            case 3: (in.ConsumeBool() ? rot : rig).answer(in.ConsumeRandomLengthString(512)); break;
            case 4: {
                // A plausible answer: the protocol's shapes with arbitrary values.
                static const char* const kReplies[] = {
                    "RPRT 0\n", "RPRT -1\n", "RPRT -4\n", "0\n", "1\n", "CHKVFO 1\n", "12.5\n-3\n",
                    "1\n1\nmin_az=-180\nmax_az=450\nmin_el=0\nmax_el=90\ndone\n",
                    "1\n1\nmin_az=0\nmax_az=360\nmin_el=0\nmax_el=180\ndone\n", "1\n1\nmin_az=x\ndone\n"};
                (in.ConsumeBool() ? rot : rig)
                    .answer(kReplies[in.ConsumeIntegralInRange<size_t>(0, std::size(kReplies) - 1)]);
                break;
            }
            case 5: (in.ConsumeBool() ? rot : rig).drop(); break;
            // The link is not called, but check_sent still takes in connections and bytes that
            // have arrived since.
            case 6: break;
            }
            check_sent();
        }
        link.close();
        // Checks what close itself sent, along with its last messages and status.
        check_sent();
    }
    return 0;
}

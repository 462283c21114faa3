/*
 * Finds out which images a terminal can show by writing questions to it and picking the answers
 * out of its input. probe_terminal switches off echo and line editing, sends the questions and
 * passes each chunk it reads to take_replies, which separates answers, typed keys and an
 * unfinished tail kept for the next chunk. The device attributes answer ends the wait early;
 * otherwise the deadline, the stop flag or a failed read does. choose_protocol weighs the result
 * against the user's choice and the presence of a multiplexer.
 */
#include "frontends/terminal_probe.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace zorp {

namespace {

// Numbers separated by ';' (empty ones count as 0).
std::vector<int> parameters(std::string_view s) {
    std::vector<int> out;
    int v = 0;
    bool any = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            // Digits are dropped once v reaches 100000, so v stays below 1000000 and cannot
            // overflow on a long run of digits.
            if (v < 100000) v = v * 10 + (c - '0');
            any = true;
        } else if (c == ';') {
            out.push_back(v);
            v = 0;
            any = true;
        }
    }
    // "4;" gives 4 and 0, while an empty string gives no numbers.
    if (any) out.push_back(v);
    return out;
}

bool is_parameter_byte(char c) { return (c >= '0' && c <= '9') || c == ';' || c == '?'; }

// Length of the answer at the front of s (which starts with ESC): 0 while it
// is incomplete, -1 when s does not start an answer.
long answer_length(std::string_view s, TerminalReplies& r) {
    if (s.size() < 2) return 0;
    if (s[1] == '[') {
        size_t i = 2;
        while (i < s.size() && is_parameter_byte(s[i])) ++i;
        if (i == s.size()) return 0;
        const std::string_view params = s.substr(2, i - 2);
        // For example "\033[?62;4c": the 4 among the attributes means sixel.
        if (s[i] == 'c' && !params.empty() && params[0] == '?') {
            r.device_attributes = true;
            for (int p : parameters(params.substr(1)))
                if (p == 4) r.sixel = true;
            return long(i + 1);
        }
        // Height comes before width: "\033[6;20;10t" is a cell 20 pixels high and 10 wide.
        if (s[i] == 't' && !params.empty() && params[0] != '?') {
            const std::vector<int> p = parameters(params);
            if (p.size() == 3 && p[0] == 6) {
                r.cell_height = p[1];
                r.cell_width = p[2];
            } else if (p.size() == 3 && p[0] == 4) {
                r.text_height = p[1];
                r.text_width = p[2];
            }
            return long(i + 1);
        }
        // Key sequences such as the up arrow, "\033[A", end here and so count as typed.
        return -1;
    }
    if (s[1] == '_') {
        const size_t end = s.find("\033\\", 2);
        // Without a terminator the wait is limited to 4096 bytes, after which the text is treated
        // as typed.
        if (end == std::string_view::npos) return s.size() > 4096 ? -1 : 0;
        const std::string_view body = s.substr(2, end - 2);
        if (body.starts_with("Gi=31") && body.find(";OK") != std::string_view::npos) r.kitty = true;
        return long(end + 2);
    }
    return -1;
}

}  // namespace

void take_replies(std::string& buffer, TerminalReplies& replies, std::string& typed) {
    size_t pos = 0;
    while (pos < buffer.size()) {
        if (buffer[pos] != '\033') {
            typed += buffer[pos++];
            continue;
        }
        const long n = answer_length(std::string_view(buffer).substr(pos), replies);
        if (n == 0) break;  // wait for the rest
        // Only the Escape moves here; the bytes after it follow in later passes, which keeps the
        // typed order.
        if (n < 0) {
            typed += buffer[pos++];
            continue;
        }
        pos += size_t(n);
    }
    buffer.erase(0, pos);
}

ProbeResult probe_terminal(int in_fd, int out_fd, int timeout_ms, const volatile std::sig_atomic_t* stop) {
    ProbeResult result;
    termios saved{};
    if (tcgetattr(in_fd, &saved) != 0) return result;
    termios raw = saved;
    // No echo: the answers must not show; no line editing: they come at once.
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
    // With both zero, read returns at once and poll alone does the waiting.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(in_fd, TCSANOW, &raw) != 0) return result;

    std::string_view out = kProbeQuestions;
    while (!out.empty()) {
        const ssize_t n = ::write(out_fd, out.data(), out.size());
        if (n < 0 && errno == EINTR && !(stop && *stop)) continue;
        if (n <= 0) break;
        out.remove_prefix(size_t(n));
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string buffer;
    // Nothing is awaited unless the questions went out in full.
    while (out.empty() && !result.replies.device_attributes && !(stop && *stop)) {
        // Recomputed on each pass, so interrupted polls and partial answers do not extend the
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{in_fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, int(left));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) break;
        char chunk[512];
        const ssize_t n = ::read(in_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buffer.append(chunk, size_t(n));
        take_replies(buffer, result.replies, result.typed);
    }
    result.complete = result.replies.device_attributes;
    // An answer cut off by the deadline is dropped; anything else was typed.
    // (A lone Escape is a key: answers come whole.)
    if (buffer == "\033") result.typed += buffer;
    // Both loops leave only by their condition or break, so the saved settings are put back on
    // each path that changed them.
    tcsetattr(in_fd, TCSANOW, &saved);
    return result;
}

bool inside_multiplexer(const char* tmux, const char* sty, const char* term) {
    // A variable that is set but empty counts as unset.
    if ((tmux && *tmux) || (sty && *sty)) return true;
    const std::string_view t = term ? term : "";
    return t.starts_with("screen") || t.starts_with("tmux");
}

// An explicit choice wins even inside a multiplexer; only Auto looks at the probe, preferring
// kitty when both protocols are reported.
ImageProtocol choose_protocol(GraphicsChoice choice, bool multiplexer, const ProbeResult& probe) {
    switch (choice) {
        case GraphicsChoice::Braille: return ImageProtocol::None;
        case GraphicsChoice::Sixel: return ImageProtocol::Sixel;
        case GraphicsChoice::Kitty: return ImageProtocol::Kitty;
        case GraphicsChoice::Auto: break;
    }
    if (multiplexer) return ImageProtocol::None;
    if (probe.replies.kitty) return ImageProtocol::Kitty;
    if (probe.replies.sixel) return ImageProtocol::Sixel;
    return ImageProtocol::None;
}

}  // namespace zorp

/*
 * Builds the text lines sent to hamlib's daemons and turns the lines they answer into values. A
 * command goes out through command_line; as answer lines gather, reply_complete decides when they
 * form a whole reply, and parse_reply then judges success. The position, limits and VFO parsers
 * read the same raw lines, not the ParsedReply. The command table drives both directions, and no
 * state is kept between calls. Malformed input gives nullopt, false or a reply that is not ok.
 */
#include "link/hamlib_protocol.h"

#include <charconv>
#include <cmath>

namespace zorp::link {

namespace {

// The result is a view into the caller's text, so it must not outlive it. A carriage return is
// dropped only at the end, where a CRLF line leaves one.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A whole finite decimal number (from_chars: no blanks, no '+').
std::optional<double> number(std::string_view s) {
    s = trimmed(s);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end pointer check refuses trailing text such as "12.5x"; isfinite is needed because
    // from_chars also accepts "inf" and "nan".
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

const CommandSpec& command_spec(Command c) {
    for (const CommandSpec& s : kCommands)
        if (s.command == c) return s;
    return kCommands[0];  // every Command is in the table
}

std::string command_line(Command c, std::string_view args) {
    // A command without a letter is sent by its long name after a backslash, as in "\chk_vfo";
    // with letter P and args "125.00 46.00" the line is "P 125.00 46.00". No newline is added
    // here.
    const CommandSpec& s = command_spec(c);
    std::string line;
    if (s.letter)
        line += s.letter;
    else
        line.append("\\").append(s.name);
    if (!args.empty()) line.append(" ").append(args);
    return line;
}

std::optional<Command> command_of_line(std::string_view line) {
    // Without a space, find gives npos and substr keeps the whole line.
    const std::string_view head = line.substr(0, line.find(' '));
    for (const CommandSpec& s : kCommands) {
        if (s.letter && head.size() == 1 && head[0] == s.letter) return s.command;
        if (head.size() == s.name.size() + 1 && head[0] == '\\' && head.substr(1) == s.name) return s.command;
    }
    return std::nullopt;
}

std::optional<int> report_code(std::string_view line) {
    constexpr std::string_view kTag = "RPRT ";
    line = trimmed(line);
    if (line.substr(0, kTag.size()) != kTag) return std::nullopt;
    const std::string_view num = line.substr(kTag.size());
    int code = 0;
    const auto r = std::from_chars(num.data(), num.data() + num.size(), code);
    if (num.empty() || r.ec != std::errc() || r.ptr != num.data() + num.size()) return std::nullopt;
    return code;
}

bool reply_complete(const CommandSpec& c, std::span<const std::string> lines) {
    // No lines yet means still waiting, except for a command that has no reply.
    if (lines.empty()) return c.shape == ReplyShape::kNone;
    // A failed get command answers with its report alone.
    if (lines.size() == 1 && report_code(lines[0])) return true;
    switch (c.shape) {
    case ReplyShape::kReport: return true;
    // Surplus lines still count as complete here, but parse_reply wants the exact number and marks
    // such a reply not ok.
    case ReplyShape::kValues: return int(lines.size()) >= c.values;
    case ReplyShape::kUntilDone: return trimmed(lines.back()) == "done";
    case ReplyShape::kNone: return true;
    }
    return true;
}

const char* hamlib_error_text(int code) {
    // Codes arrive negative, so -9 selects case 9; zero and positive codes fall to the default.
    switch (-code) {
    case 1: return "invalid parameter";
    case 2: return "invalid configuration";
    case 3: return "memory shortage";
    case 4: return "function not implemented";
    case 5: return "communication timed out";
    case 6: return "IO error";
    case 7: return "internal hamlib error";
    case 8: return "protocol error";
    case 9: return "command rejected by the device";
    case 10: return "argument truncated";
    case 11: return "function not available";
    default: return "hamlib error";
    }
}

ParsedReply parse_reply(const CommandSpec& c, std::span<const std::string> lines) {
    ParsedReply r;
    if (lines.size() == 1)
        if (const auto code = report_code(lines[0])) {
            r.report = true;
            r.code = *code;
            // A get command's values are never "RPRT 0"; a set command's
            // report of 0 is its success.
            r.ok = *code == 0 && c.shape == ReplyShape::kReport;
            return r;
        }
    switch (c.shape) {
    // A single report line has already returned above, so anything left is not a valid answer to a
    // set command.
    case ReplyShape::kReport: r.ok = false; break;
    case ReplyShape::kValues: r.ok = int(lines.size()) == c.values; break;
    case ReplyShape::kUntilDone: r.ok = !lines.empty() && trimmed(lines.back()) == "done"; break;
    case ReplyShape::kNone: r.ok = true; break;
    }
    return r;
}

std::optional<AzEl> parse_position(std::span<const std::string> lines) {
    if (lines.size() != 2) return std::nullopt;
    const auto az = number(lines[0]), el = number(lines[1]);
    if (!az || !el) return std::nullopt;
    return AzEl{*az, *el};
}

std::optional<RotatorLimits> parse_rotator_state(std::span<const std::string> lines) {
    std::optional<double> min_az, max_az, max_el;
    for (const std::string& line : lines) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string_view key = trimmed(std::string_view(line).substr(0, eq));
        // A value that is not a number leaves v empty, and a repeated key replaces the earlier
        // value even then.
        const auto v = number(std::string_view(line).substr(eq + 1));
        if (key == "min_az") min_az = v;
        if (key == "max_az") max_az = v;
        if (key == "max_el") max_el = v;
    }
    // All three keys are required, with a range wider than zero: -180, 540 and 90 pass, while
    // equal azimuth ends do not.
    if (!min_az || !max_az || !max_el || !(*max_az > *min_az) || !(*max_el > 0)) return std::nullopt;
    return RotatorLimits{*min_az, *max_az, *max_el};
}

bool parse_check_vfo(std::span<const std::string> lines) {
    if (lines.size() != 1 || report_code(lines[0])) return false;
    std::string_view s = trimmed(lines[0]);
    // Keeps what follows the last blank or colon, so both "1" and "ChkVFO: 1" give "1".
    const size_t sp = s.find_last_of(" :");
    if (sp != std::string_view::npos) s = s.substr(sp + 1);
    return s == "1";
}

}  // namespace zorp::link

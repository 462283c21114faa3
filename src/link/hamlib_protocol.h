// The text protocol of hamlib's daemons (rotctld, rigctld; "Default
// Protocol" in their manual pages), as far as the link speaks it: one table
// of the commands with their one-letter and long names, their arguments and
// the shape of their replies, and the readers of the replies.
//
// A command is one line: its letter (or, for a command without one, a
// backslash and its long name) and its arguments separated by blanks. The
// daemon answers each command in turn:
//   kReport     a set command: one line "RPRT n" (0: done, -n: hamlib's
//               error n);
//   kValues     a get command: `values` lines, one value each, or a single
//               "RPRT -n" line when it failed;
//   kUntilDone  lines up to and including one that reads "done" (the
//               rotator's \dump_state), or a single "RPRT -n" line;
//   kNone       no reply (q: the daemon closes the connection).
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "link/link_options.h"

namespace zorp::link {

enum class ReplyShape { kReport, kValues, kUntilDone, kNone };

enum class Command {
    // rotctld
    kSetPosition,
    kGetPosition,
    kDumpState,
    // rigctld
    kSetFrequency,
    kGetFrequency,
    kSetSplitVfo,
    kSetSplitFrequency,
    kGetSplitFrequency,
    kCheckVfo,
    // both
    kQuit,
};

struct CommandSpec {
    Command command;
    char letter;            // 0: sent by its long name
    std::string_view name;  // the long name
    std::string_view args;  // the arguments, as the manual names them
    ReplyShape shape;
    int values;  // kValues: the number of value lines
};

inline constexpr CommandSpec kCommands[] = {
    {Command::kSetPosition, 'P', "set_pos", "Azimuth Elevation", ReplyShape::kReport, 0},
    {Command::kGetPosition, 'p', "get_pos", "", ReplyShape::kValues, 2},
    {Command::kDumpState, 0, "dump_state", "", ReplyShape::kUntilDone, 0},
    {Command::kSetFrequency, 'F', "set_freq", "Frequency", ReplyShape::kReport, 0},
    {Command::kGetFrequency, 'f', "get_freq", "", ReplyShape::kValues, 1},
    {Command::kSetSplitVfo, 'S', "set_split_vfo", "Split TX_VFO", ReplyShape::kReport, 0},
    {Command::kSetSplitFrequency, 'I', "set_split_freq", "TX_Frequency", ReplyShape::kReport, 0},
    {Command::kGetSplitFrequency, 'i', "get_split_freq", "", ReplyShape::kValues, 1},
    {Command::kCheckVfo, 0, "chk_vfo", "", ReplyShape::kValues, 1},
    {Command::kQuit, 'q', "quit", "", ReplyShape::kNone, 0},
};

const CommandSpec& command_spec(Command c);

// The command line (without the newline): "P 123.45 6.70", "\dump_state".
std::string command_line(Command c, std::string_view args = {});

// The command a line sent starts with (its letter or backslash and long
// name), or nothing for a line that names no command of the table.
std::optional<Command> command_of_line(std::string_view line);

// The number n of a line "RPRT n", or nothing for any other line.
std::optional<int> report_code(std::string_view line);

// Whether `lines`, the lines read so far after the command was sent, are
// the whole reply to it.
bool reply_complete(const CommandSpec& c, std::span<const std::string> lines);

// What hamlib's error code n of "RPRT n" means.
const char* hamlib_error_text(int code);

// A whole reply as the table reads it.
struct ParsedReply {
    bool ok = false;     // a report of 0, or all the values
    int code = 0;        // the report's number (0 for values)
    bool report = false;  // the reply was a "RPRT n" line
};
ParsedReply parse_reply(const CommandSpec& c, std::span<const std::string> lines);

// The position read back with p: azimuth and elevation in degrees, or
// nothing when the reply holds no two finite numbers.
std::optional<AzEl> parse_position(std::span<const std::string> lines);

// The rotator's own travel from \dump_state: min_az, max_az and max_el of
// its "key=value" lines (protocol 1); nothing when the reply holds no
// finite values for all three, or they make no travel (max not above min).
std::optional<RotatorLimits> parse_rotator_state(std::span<const std::string> lines);

// The answer to \chk_vfo: true when the daemon runs in VFO mode ("1" or
// "CHKVFO 1").
bool parse_check_vfo(std::span<const std::string> lines);

}  // namespace zorp::link

// The protocol table: command lines, where a reply ends, and what replies
// mean, with the replies hamlib's dummies give (rotctld and rigctld 4.5).
#include "link/hamlib_protocol.h"

#include <gtest/gtest.h>

#include <set>

namespace zorp::link {
namespace {

using Lines = std::vector<std::string>;

// rotctld -m 1 (hamlib 4.5) answering \dump_state: protocol 1, model 1.
const Lines kDummyState = {"1",           "1",           "min_az=-180.000000", "max_az=450.000000",
                           "min_el=0.000000", "max_el=90.000000", "south_zero=0",       "rot_type=AzEl",
                           "done"};

// Walks the whole table, so a new entry is checked without a line being added here. The fixed
// examples after the loop pin the exact text sent.
TEST(HamlibProtocol, EveryCommandOnceWithItsLineAndReplyShape) {
    std::set<Command> seen;
    std::set<char> letters;
    for (const CommandSpec& c : kCommands) {
        EXPECT_TRUE(seen.insert(c.command).second) << c.name;
        // A zero letter marks a command without a short form; several may share it, so it is left
        // out of the duplicate check.
        if (c.letter) EXPECT_TRUE(letters.insert(c.letter).second) << c.name;
        // Compares addresses: command_spec must return the table's own entry, not an equal copy.
        EXPECT_EQ(&command_spec(c.command), &c);
        // The line sent names the command so that it is read back as itself.
        const std::string line = command_line(c.command, c.args.empty() ? "" : "1 2");
        EXPECT_EQ(command_of_line(line), c.command) << line;
        // Holds both ways: a kValues entry needs a positive count, and an entry of another shape
        // must have none.
        EXPECT_EQ(c.shape == ReplyShape::kValues, c.values > 0) << c.name;
    }
    EXPECT_EQ(command_line(Command::kSetPosition, "123.45 6.70"), "P 123.45 6.70");
    EXPECT_EQ(command_line(Command::kGetPosition), "p");
    EXPECT_EQ(command_line(Command::kDumpState), "\\dump_state");
    EXPECT_EQ(command_line(Command::kCheckVfo), "\\chk_vfo");
    EXPECT_EQ(command_line(Command::kSetSplitFrequency, "currVFO 435300000"), "I currVFO 435300000");
    EXPECT_EQ(command_line(Command::kQuit), "q");
    // Neither a letter nor a long name outside the table is guessed at; both give nullopt.
    EXPECT_EQ(command_of_line("X 1"), std::nullopt);
    EXPECT_EQ(command_of_line("\\dump_caps"), std::nullopt);
}

// Where a reply ends: after each line read so far, is the reply whole?
TEST(HamlibProtocol, ReplyEnds) {
    // `whole_after` has one entry per line. For a position, "12.30" alone is not whole and "45.60"
    // completes it, while "RPRT -4" is whole at once, so a failed get does not wait for a second
    // line.
    struct Case {
        const char* name;
        Command command;
        Lines lines;
        std::vector<bool> whole_after;  // after 1, 2, ... lines
    } cases[] = {
        {"set: one report", Command::kSetPosition, {"RPRT 0"}, {true}},
        {"set: refused", Command::kSetPosition, {"RPRT -1"}, {true}},
        {"get: two values", Command::kGetPosition, {"12.30", "45.60"}, {false, true}},
        {"get: failed, its report alone", Command::kGetPosition, {"RPRT -4"}, {true}},
        {"get: one value", Command::kGetFrequency, {"145800000"}, {true}},
        {"dump_state: up to done", Command::kDumpState, kDummyState,
         {false, false, false, false, false, false, false, false, true}},
        {"dump_state: failed", Command::kDumpState, {"RPRT -11"}, {true}},
        {"chk_vfo", Command::kCheckVfo, {"CHKVFO 0"}, {true}},
    };
    for (const Case& c : cases) {
        // Must stop the test rather than just record a failure, since the loop below indexes
        // whole_after by line count.
        ASSERT_EQ(c.lines.size(), c.whole_after.size()) << c.name;
        for (size_t n = 1; n <= c.lines.size(); ++n)
            EXPECT_EQ(reply_complete(command_spec(c.command), std::span(c.lines).first(n)), c.whole_after[n - 1])
                << c.name << " after " << n << " lines";
    }
    // Quit expects no reply, so zero lines are already whole; for a get, zero lines mean keep
    // reading.
    EXPECT_TRUE(reply_complete(command_spec(Command::kQuit), {}));
    EXPECT_FALSE(reply_complete(command_spec(Command::kGetPosition), {}));
}

TEST(HamlibProtocol, WhatRepliesMean) {
    // `ok` and `report` are separate: a refused set is a report but not ok, and a get's values are
    // ok but no report. `code` is 0 both for "RPRT 0" and where there is no report, so it tells
    // nothing unless `report` is true.
    struct Case {
        const char* name;
        Command command;
        Lines lines;
        bool ok, report;
        int code;
    } cases[] = {
        {"set done", Command::kSetFrequency, {"RPRT 0"}, true, true, 0},
        {"set refused", Command::kSetFrequency, {"RPRT -9"}, false, true, -9},
        {"set answered otherwise", Command::kSetFrequency, {"145800000"}, false, false, 0},
        {"get values", Command::kGetPosition, {"1.00", "2.00"}, true, false, 0},
        {"get failed", Command::kGetPosition, {"RPRT -4"}, false, true, -4},
        // A get command's values are never a report, not even "RPRT 0".
        {"get answered with RPRT 0", Command::kGetPosition, {"RPRT 0"}, false, true, 0},
        {"dump_state whole", Command::kDumpState, kDummyState, true, false, 0},
        {"dump_state cut", Command::kDumpState, {"1", "1", "min_az=0"}, false, false, 0},
    };
    for (const Case& c : cases) {
        const ParsedReply r = parse_reply(command_spec(c.command), c.lines);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(r.report, c.report) << c.name;
        EXPECT_EQ(r.code, c.code) << c.name;
    }
    // The sign is kept and a trailing CR is tolerated. Anything else must be exactly "RPRT", in
    // capitals, and one number; a bare "0" is a value and not a report.
    EXPECT_EQ(report_code("RPRT -11"), -11);
    EXPECT_EQ(report_code("RPRT 0\r"), 0);
    for (const char* bad : {"RPRT", "RPRT ", "RPRT x", "RPRT 1 2", "rprt 0", "0"})
        EXPECT_EQ(report_code(bad), std::nullopt) << bad;
    EXPECT_STREQ(hamlib_error_text(-4), "function not implemented");
}

// Azimuth comes first, then elevation. The values are not held to a rotator's range here: an
// elevation of 180 is accepted.
TEST(HamlibProtocol, PositionRead) {
    EXPECT_EQ(parse_position(Lines{"123.40", "45.60"}), (AzEl{123.4, 45.6}));
    EXPECT_EQ(parse_position(Lines{"-90.00", "180.00"}), (AzEl{-90, 180}));
    // Exactly two finite numbers are required. "1e999" looks like a number but overflows a double,
    // so it is refused like "nan".
    for (const Lines& bad : {Lines{"1.0"}, Lines{"1.0", "x"}, Lines{"nan", "1"}, Lines{"1", "2", "3"},
                             Lines{"RPRT -4"}, Lines{"1e999", "2"}})
        EXPECT_EQ(parse_position(bad), std::nullopt) << ::testing::PrintToString(bad);
}

// The expected limits are lowest azimuth, highest azimuth and highest elevation. The second reply
// lacks south_zero and rot_type and must still be read.
TEST(HamlibProtocol, RotatorStateRead) {
    EXPECT_EQ(parse_rotator_state(kDummyState), (RotatorLimits{-180, 450, 90}));
    const Lines ordinary = {"1", "1", "min_az=0.000000", "max_az=360.000000", "min_el=0.000000",
                            "max_el=90.000000", "done"};
    EXPECT_EQ(parse_rotator_state(ordinary), (RotatorLimits{0, 360, 90}));
    // One bad field spoils the whole state: a missing max_el, an azimuth range that runs backwards
    // (10 to 5), an infinite limit or text in place of a number gives nullopt, not partly filled
    // limits.
    for (const Lines& bad : {Lines{"RPRT -4"}, Lines{"1", "1", "min_az=0", "max_az=360", "done"},
                             Lines{"1", "1", "min_az=10", "max_az=5", "max_el=90", "done"},
                             Lines{"1", "1", "min_az=0", "max_az=inf", "max_el=90", "done"},
                             Lines{"1", "1", "min_az=0", "max_az=360", "max_el=abc", "done"}})
        EXPECT_EQ(parse_rotator_state(bad), std::nullopt) << ::testing::PrintToString(bad);
}

// The answer may be a bare digit or follow "CHKVFO". An error report reads as no, even though
// "RPRT -1" also ends in 1.
TEST(HamlibProtocol, CheckVfoRead) {
    EXPECT_TRUE(parse_check_vfo(Lines{"1"}));
    EXPECT_TRUE(parse_check_vfo(Lines{"CHKVFO 1"}));
    EXPECT_FALSE(parse_check_vfo(Lines{"0"}));
    EXPECT_FALSE(parse_check_vfo(Lines{"CHKVFO 0"}));
    EXPECT_FALSE(parse_check_vfo(Lines{"RPRT -1"}));
}

}  // namespace
}  // namespace zorp::link

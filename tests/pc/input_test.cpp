/*
 * Feeds scripted keystrokes to the key, line and question routines and checks both what they
 * return and what they leave on the text screen. The Keyboard fixture connects the script to a Pc;
 * each call consumes keys where the previous one stopped, so the order of calls within a test
 * matters. The last test needs no keys and covers the settable clock.
 */
#include "pc/input.h"

#include <gtest/gtest.h>

#include "pc/pc.h"
#include "formats/errors.h"
#include "frontends/scripted.h"

namespace zorp {
namespace {

// pc.frontend is a raw pointer into fe, so fe has to stay alive for as long as keys are read
// through pc.
struct Keyboard {
    Pc pc;
    std::unique_ptr<Frontend> fe;
    explicit Keyboard(std::string_view keys) : fe(make_scripted_frontend(keys)) {
        pc.frontend = fe.get();
        set_text_mode(pc);
    }
};

TEST(WaitKey, UpperCaseAndExtendedKeys) {
    Keyboard k("q<F9><F1>");
    EXPECT_EQ(wait_key(k.pc), "Q");
    // An extended key arrives as a NUL followed by its scan code. The string is built from a
    // character list because a literal starting with NUL would come out empty.
    EXPECT_EQ(wait_key(k.pc), std::string({'\0', char(67)}));
    EXPECT_EQ(wait_key(k.pc), std::string({'\0', char(59)}));
}

TEST(WaitKey, LatchedFunctionKeyIsNotReadAndKeysRunningOutEndTheProgram) {
    Keyboard k("<F9>x");
    // While F9 is latched, wait_key passes over the scripted F9 and returns the x; the latch is
    // still there for take_latched.
    set_latch(k.pc, scan::F9, LatchState::Held);
    EXPECT_EQ(wait_key(k.pc), "X");
    EXPECT_TRUE(take_latched(k.pc, scan::F9));
    EXPECT_THROW(wait_key(k.pc), ProgramExit);
}

TEST(ReadLine, EchoBackspaceAndUpperCase) {
    Keyboard k("abx<BS>c\n  12-31-91 \n");
    EXPECT_EQ(read_line(k.pc), "abc");
    // The backspace moved the echo back, so c replaced the x on the screen as well as in the
    // result.
    EXPECT_EQ(screen_row(k.pc, 1).substr(0, 4), "abc ");
    EXPECT_EQ(k.pc.text.row, 2);
    EXPECT_EQ(read_line_upper(k.pc), "12-31-91");
}


TEST(Ask, RedoFromStartRepeatsTheQuestion) {
    Keyboard k("12x\n7\n");
    EXPECT_EQ(ask_number(k.pc, "Count", AskForm::Question, ItemKind::Int16), 7);
    EXPECT_EQ(trim(screen_row(k.pc, 1)), "Count? 12x");
    EXPECT_EQ(trim(screen_row(k.pc, 2)), "Redo from start");
    EXPECT_EQ(trim(screen_row(k.pc, 3)), "Count? 7");
}

}  // namespace
}  // namespace zorp

namespace zorp {
namespace {

TEST(ReadLine, ControlCharactersAreNotTaken) {
    // Hex escapes run on through any hex digits, so the letter after each one must not be A to F.
    Keyboard k("G4\x1aXY\x01Z\tQ\n");
    EXPECT_EQ(read_line(k.pc), "G4XYZ\tQ");
}

}  // namespace
}  // namespace zorp

namespace zorp {
namespace {

TEST(Ask, StayOnLineRefusalKeepsTheRow) {
    Keyboard k("A,B\nAO-7\n");
    locate(k.pc, 25, 1);
    EXPECT_EQ(ask_text(k.pc, "WHICH SATELLITE? (CR FOR ALL)", AskForm::Question, true), "AO-7");
    EXPECT_EQ(trim(screen_row(k.pc, 25)), "Redo from start WHICH SATELLITE? (CR FOR ALL)? AO-7");
    EXPECT_EQ(k.pc.text.row, 25);
    EXPECT_EQ(trim(screen_row(k.pc, 24)), "");  // nothing scrolled
}

}  // namespace
}  // namespace zorp

namespace zorp {
namespace {

// Reading a set clock changes nothing: the caller says how many steps past
// its set time it stands.
TEST(Clock, ASetClockStandsTheGivenStepsPastItsTime) {
    Pc pc;
    pc.clock.fixed = true;
    pc.clock.set = {2018, 12, 31, 23, 59, 50};
    pc.clock.step_seconds = 5;
    const LocalTime first = read_clock(pc);
    EXPECT_EQ(first.second, 50);
    EXPECT_EQ(read_clock(pc).second, 50);  // no reading advances it by itself
    EXPECT_EQ(read_clock(pc, 1).second, 55);
    // Two steps of 5 seconds take 23:59:50 to midnight, carrying through every field up to the
    // year.
    const LocalTime later = read_clock(pc, 2);  // into the next year
    EXPECT_EQ(later.year, 2019);
    EXPECT_EQ(later.month, 1);
    EXPECT_EQ(later.day, 1);
    EXPECT_EQ(later.second, 0);
}

}  // namespace
}  // namespace zorp

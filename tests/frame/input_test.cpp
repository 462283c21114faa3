/*
 * Checks keyboard input from single keys up to typed answers, using a scripted frontend in place
 * of a real keyboard. The key script feeds wait_key and read_line, and the ask functions are
 * checked by both their return value and the text left on the emulated screen. The splitting and
 * number parsing beneath them are tested directly on strings. Keys are consumed in order, so the
 * sequence of calls in a test matters.
 */
#include "frame/input.h"

#include <gtest/gtest.h>

#include "platform/pc.h"
#include "platform/errors.h"
#include "platform/scripted.h"

namespace zorp {
namespace {

// A tab is not a blank for trim and stays. Upper-casing changes ASCII letters and leaves the bytes
// of é as they are.
TEST(Trim, BlanksOnly) {
    EXPECT_EQ(trim("  AO-13   "), "AO-13");
    EXPECT_EQ(trim("\tX "), "\tX");
    EXPECT_EQ(trim("    "), "");
    EXPECT_EQ(to_upper("ao-7 é"), "AO-7 é");
}

// The Pc holds a plain pointer to the frontend, which fe owns, so fe must stay alive while keys
// are read.
struct Keyboard {
    Pc pc;
    std::unique_ptr<Frontend> fe;
    explicit Keyboard(std::string_view keys) : fe(make_scripted_frontend(keys)) {
        pc.frontend = fe.get();
        set_text_mode(pc);
    }
};

// An extended key is a zero character followed by its scan code, 67 for F9. The expected strings
// are built from character lists because a literal would end at the zero.
TEST(WaitKey, UpperCaseAndExtendedKeys) {
    Keyboard k("q<F9><F1>");
    EXPECT_EQ(wait_key(k.pc), "Q");
    EXPECT_EQ(wait_key(k.pc), std::string({'\0', char(67)}));
    EXPECT_EQ(wait_key(k.pc), std::string({'\0', char(59)}));
}

TEST(WaitKey, LatchedFunctionKeyIsNotReadAndKeysRunningOutEndTheProgram) {
    Keyboard k("<F9>x");
    // With F9 latched, wait_key passes over the scripted F9 and returns the X. The latch stays set
    // until take_latched collects it.
    set_latch(k.pc, scan::F9, LatchState::Held);
    EXPECT_EQ(wait_key(k.pc), "X");
    EXPECT_TRUE(take_latched(k.pc, scan::F9));
    EXPECT_THROW(wait_key(k.pc), ProgramExit);
}

TEST(ReadLine, EchoBackspaceAndUpperCase) {
    Keyboard k("abx<BS>c\n  12-31-91 \n");
    EXPECT_EQ(read_line(k.pc), "abc");
    EXPECT_EQ(screen_row(k.pc, 1).substr(0, 4), "abc ");
    EXPECT_EQ(k.pc.text.row, 2);
    EXPECT_EQ(read_line_upper(k.pc), "12-31-91");
}

struct SplitCase {
    const char* line;
    ItemKind kind;
    bool ok;
    const char* text;
    double number;
};

// An unquoted comma separates items, so A,B is refused where one item is wanted. An empty number
// reads as 0. 1E39 is beyond the range of a single and 1D400 beyond that of a double.
TEST(Ask, Splitting) {
    const SplitCase cases[] = {
        {"A,B", ItemKind::Text, false, "", 0},
        {"\"A,B\"", ItemKind::Text, true, "A,B", 0},
        {"  word  ", ItemKind::Text, true, "word", 0},
        {"\t word", ItemKind::Text, true, "word", 0},
        {"", ItemKind::Text, true, "", 0},
        {"12x", ItemKind::Int16, false, "", 0},
        {"", ItemKind::Int16, true, "", 0},
        {" 15 ", ItemKind::Int16, true, "", 15},
        {"32767", ItemKind::Int16, true, "", 32767},
        {"32768", ItemKind::Int16, false, "", 0},
        {"-32768", ItemKind::Int16, true, "", -32768},
        {"2.5", ItemKind::Int16, true, "", 2},   // rounded, half to even
        {"-90", ItemKind::Double, true, "", -90},
        {"1.5E3", ItemKind::Double, true, "", 1500},
        {"1D400", ItemKind::Double, false, "", 0},
        {"1E39", ItemKind::Single, false, "", 0},
        {"1,2", ItemKind::Double, false, "", 0},
        {"abc", ItemKind::Double, false, "", 0},
    };
    for (const SplitCase& c : cases) {
        std::vector<AskValue> out;
        ASSERT_EQ(split_answer(c.line, &c.kind, 1, out), c.ok) << c.line;
        if (!c.ok) continue;
        if (c.kind == ItemKind::Text) {
            EXPECT_EQ(out[0].text, c.text) << c.line;
        } else {
            EXPECT_EQ(out[0].number, c.number) << c.line;
        }
    }
    const ItemKind two[] = {ItemKind::Text, ItemKind::Double};
    std::vector<AskValue> out;
    ASSERT_TRUE(split_answer("N, 5", two, 2, out));
    EXPECT_EQ(out[0].text, "N");
    EXPECT_EQ(out[1].number, 5);
    // Too few items are refused just as too many are.
    EXPECT_FALSE(split_answer("N", two, 2, out));
}

TEST(Ask, RedoFromStartRepeatsTheQuestion) {
    Keyboard k("12x\n7\n");
    EXPECT_EQ(ask_number(k.pc, "Count", AskForm::Question, ItemKind::Int16), 7);
    EXPECT_EQ(trim(screen_row(k.pc, 1)), "Count? 12x");
    EXPECT_EQ(trim(screen_row(k.pc, 2)), "Redo from start");
    EXPECT_EQ(trim(screen_row(k.pc, 3)), "Count? 7");
}

TEST(LeadingNumber, StopsAtTheFirstOtherCharacter) {
    EXPECT_EQ(leading_number("  -12.5abc"), -12.5);
    EXPECT_EQ(leading_number("abc"), 0);
    // The colon follows 9 in ASCII, so this catches a digit test that reaches one character too
    // far.
    EXPECT_EQ(leading_number(":5"), 0);
    EXPECT_EQ(leading_number("1e3", false), 1);
    EXPECT_EQ(leading_number("1e3"), 1000);
    EXPECT_EQ(leading_number("1e"), 1);
}

}  // namespace
}  // namespace zorp

namespace zorp {
namespace {

TEST(ReadLine, ControlCharactersAreNotTaken) {
    Keyboard k("G4\x1aXY\x01Z\tQ\n");
    EXPECT_EQ(read_line(k.pc), "G4XYZ\tQ");
}

}  // namespace
}  // namespace zorp

namespace zorp {
namespace {

// On row 25 a line feed would scroll the screen. The refusal message and the repeated question
// therefore share the row, and the cursor is still there after the accepted answer.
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

/*
 * Feeds terminal input through take_replies and checks how the answers in it are told from typed
 * keys, then how they lead to an image protocol. take_replies edits the buffer in place and fills
 * a TerminalReplies, the same kind of record that choose_protocol reads from ProbeResult::replies.
 * The remaining tests cover inputs that come from outside the byte stream: multiplexer signs, the
 * name of a graphics choice and the terminal type.
 */
#include "frontends/terminal_probe.h"

#include <gtest/gtest.h>

namespace zorp {
namespace {

// `bytes` goes in; `typed` is what must come out as keystrokes and `left` what must stay buffered
// for a later call. A size of 0 means none was reported. Sizes arrive height first, so "6;20;10t"
// is a cell 10 wide and 20 high.
struct ReplyCase {
    const char* name;
    std::string bytes;
    bool da, sixel, kitty;
    int cell_w, cell_h, text_w, text_h;
    std::string typed, left;
};

TEST(TerminalProbe, TakesTheAnswers) {
    const ReplyCase cases[] = {
        {"xterm as a VT340", "\033[?63;1;2;4;6;9;15;22c", true, true, false, 0, 0, 0, 0, "", ""},
        {"no sixel (42 is not 4)", "\033[?62;42;22c", true, false, false, 0, 0, 0, 0, "", ""},
        {"kitty, then the attributes", "\033_Gi=31;OK\033\\\033[?62;c", true, false, true, 0, 0, 0, 0, "", ""},
        {"kitty query refused", "\033_Gi=31;EINVAL:bad\033\\\033[?62c", true, false, false, 0, 0, 0, 0, "", ""},
        {"cell and text area sizes", "\033[6;20;10t\033[4;500;800t\033[?1;2;4c", true, true, false, 10, 20, 800,
         500, "", ""},
        {"keys typed before and between", "x\033[6;16;8ty\033[?62c", true, false, false, 8, 16, 0, 0, "xy", ""},
        {"an answer still coming", "\033[?62;4", false, false, false, 0, 0, 0, 0, "", "\033[?62;4"},
        {"an APC still coming", "\033_Gi=31;O", false, false, false, 0, 0, 0, 0, "", "\033_Gi=31;O"},
        {"a cursor key is no answer", "\033OA\033[A", false, false, false, 0, 0, 0, 0, "\033OA\033[A", ""},
    };
    for (const ReplyCase& c : cases) {
        TerminalReplies r;
        // The buffer is a copy because take_replies removes what it consumes, and the table is
        // const.
        std::string buffer = c.bytes, typed;
        take_replies(buffer, r, typed);
        EXPECT_EQ(r.device_attributes, c.da) << c.name;
        EXPECT_EQ(r.sixel, c.sixel) << c.name;
        EXPECT_EQ(r.kitty, c.kitty) << c.name;
        EXPECT_EQ(r.cell_width, c.cell_w) << c.name;
        EXPECT_EQ(r.cell_height, c.cell_h) << c.name;
        EXPECT_EQ(r.text_width, c.text_w) << c.name;
        EXPECT_EQ(r.text_height, c.text_h) << c.name;
        // Keys around an answer keep their order: "x", a cell size, then "y" must give "xy".
        EXPECT_EQ(typed, c.typed) << c.name;
        EXPECT_EQ(buffer, c.left) << c.name;
    }
}

// The cut falls inside a number: "6" and "2;4c" must join into attributes 62 and 4. If the first
// call dropped its bytes or passed them on as keys, sixel would be missed and `typed` would not be
// empty.
TEST(TerminalProbe, AnAnswerInPieces) {
    TerminalReplies r;
    std::string buffer = "\033[?6", typed;
    take_replies(buffer, r, typed);
    EXPECT_FALSE(r.device_attributes);
    buffer += "2;4c";
    take_replies(buffer, r, typed);
    EXPECT_TRUE(r.device_attributes);
    EXPECT_TRUE(r.sixel);
    EXPECT_TRUE(buffer.empty());
    EXPECT_TRUE(typed.empty());
}

// One sign is enough: either of the first two values, even with a plain xterm type, or the type's
// own name. Empty strings count like null.
TEST(TerminalProbe, Multiplexers) {
    EXPECT_TRUE(inside_multiplexer("/tmp/tmux-0/default,1,0", nullptr, "xterm"));
    EXPECT_TRUE(inside_multiplexer(nullptr, "1234.pts-0.host", "xterm"));
    EXPECT_TRUE(inside_multiplexer(nullptr, nullptr, "screen-256color"));
    EXPECT_TRUE(inside_multiplexer(nullptr, nullptr, "tmux-256color"));
    EXPECT_FALSE(inside_multiplexer("", "", "xterm-256color"));
    EXPECT_FALSE(inside_multiplexer(nullptr, nullptr, nullptr));
}

// Only Auto looks at the probe and the multiplexer: it prefers Kitty when both protocols are
// offered and gives None inside a multiplexer. A named protocol wins even when the probe found
// nothing, and Braille means no image protocol.
TEST(TerminalProbe, ChoosesTheProtocol) {
    ProbeResult none, sixel, kitty, both;
    sixel.replies.sixel = true;
    kitty.replies.kitty = true;
    both.replies.sixel = both.replies.kitty = true;
    struct Case {
        GraphicsChoice choice;
        bool mux;
        const ProbeResult& probe;
        ImageProtocol want;
    };
    const Case cases[] = {
        {GraphicsChoice::Auto, false, none, ImageProtocol::None},
        {GraphicsChoice::Auto, false, sixel, ImageProtocol::Sixel},
        {GraphicsChoice::Auto, false, kitty, ImageProtocol::Kitty},
        {GraphicsChoice::Auto, false, both, ImageProtocol::Kitty},
        {GraphicsChoice::Auto, true, both, ImageProtocol::None},
        {GraphicsChoice::Braille, false, both, ImageProtocol::None},
        {GraphicsChoice::Sixel, true, none, ImageProtocol::Sixel},
        {GraphicsChoice::Kitty, false, sixel, ImageProtocol::Kitty},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(choose_protocol(cases[i].choice, cases[i].mux, cases[i].probe), cases[i].want) << "case " << i;
}

TEST(TerminalProbe, GraphicsChoiceNames) {
    // Starting from Braille, each successful parse must change the value, so a call that returns
    // true without storing anything is caught.
    GraphicsChoice g = GraphicsChoice::Braille;
    ASSERT_TRUE(parse_graphics_choice("auto", g));
    EXPECT_EQ(g, GraphicsChoice::Auto);
    ASSERT_TRUE(parse_graphics_choice("kitty", g));
    EXPECT_EQ(g, GraphicsChoice::Kitty);
    ASSERT_TRUE(parse_graphics_choice("sixel", g));
    EXPECT_EQ(g, GraphicsChoice::Sixel);
    ASSERT_TRUE(parse_graphics_choice("braille", g));
    EXPECT_EQ(g, GraphicsChoice::Braille);
    // Names match whole and in lower case: a capital or a trailing space is refused.
    for (const char* bad : {"", "Sixel", "png", "auto "}) EXPECT_FALSE(parse_graphics_choice(bad, g)) << bad;
}

// An empty result means the type is usable. For the others only a fragment is looked for, so the
// rest of the message can be reworded.
TEST(TerminalProbe, TerminalTypes) {
    EXPECT_EQ(terminal_type_problem("xterm-256color"), "");
    EXPECT_EQ(terminal_type_problem("vt100"), "");
    EXPECT_NE(terminal_type_problem("dumb").find("\"dumb\" cannot place the cursor"), std::string::npos);
    EXPECT_NE(terminal_type_problem("no-such-terminal").find("is unknown"), std::string::npos);
    EXPECT_NE(terminal_type_problem(nullptr).find("TERM is not set"), std::string::npos);
    EXPECT_NE(terminal_type_problem("").find("TERM is not set"), std::string::npos);
}

}  // namespace
}  // namespace zorp

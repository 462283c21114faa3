#include "frontends/scripted.h"

#include <gtest/gtest.h>

#include "formats/errors.h"

namespace zorp {
namespace {

TEST(KeyScript, BytesLineEndsAndNamedKeys) {
    std::vector<ScriptKey> k;
    std::string error;
    ASSERT_TRUE(parse_key_script("a\r\nb\r<Esc><F10><lt><Up><Idle 3>\n", k, error)) << error;
    ASSERT_EQ(k.size(), 10u);
    EXPECT_EQ(k[0].code, 'a');
    EXPECT_EQ(k[1].code, 13);  // CR LF is one Enter
    EXPECT_EQ(k[2].code, 'b');
    EXPECT_EQ(k[3].code, '\r');  // a CR not before an LF is a key of its own
    EXPECT_EQ(k[4].code, 27);
    EXPECT_EQ(k[5].kind, ScriptKey::Extended);
    EXPECT_EQ(k[5].code, 68);
    EXPECT_EQ(k[6].code, '<');
    EXPECT_EQ(k[7].kind, ScriptKey::Extended);
    EXPECT_EQ(k[7].code, 72);
    EXPECT_EQ(k[8].kind, ScriptKey::Idle);
    EXPECT_EQ(k[8].idle, 3);
    EXPECT_EQ(k[9].code, 13);  // a final LF is an Enter too
    ASSERT_TRUE(parse_key_script("<Idle 2147483647>", k, error));
    EXPECT_EQ(k[0].idle, 2147483647);
    ASSERT_TRUE(parse_key_script("<Idle 007>", k, error));
    EXPECT_EQ(k[0].idle, 7);
    for (const char* bad : {"<Idle 0>", "<Idle 000>", "<Idle 2147483648>", "<Idle  5>", "<Idle +5>", "<idle 5>",
                            "<Idle 5", "<Idle>", "<Idle 1234567890123456789>"}) {
        EXPECT_FALSE(parse_key_script(bad, k, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(KeyScript, IdlePollsAndWaitingReads) {
    auto fe = make_scripted_frontend(std::string_view("<Idle 2>x<Idle 5>y"));
    Pc pc;
    EXPECT_EQ(fe->next_key(pc, false).kind, RawKey::None);
    EXPECT_EQ(fe->next_key(pc, false).kind, RawKey::None);
    EXPECT_EQ(fe->next_key(pc, false).code, 'x');
    EXPECT_EQ(fe->next_key(pc, false).kind, RawKey::None);  // one of the five idle polls
    EXPECT_EQ(fe->next_key(pc, true).code, 'y');            // a waiting read skips the rest
    EXPECT_THROW(fe->next_key(pc, false), ProgramExit);     // keys ran out
}

}  // namespace
}  // namespace zorp

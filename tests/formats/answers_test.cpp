/*
 * Checks how one typed line is split at commas into a given number of items, each converted to the
 * kind asked for.
 */
#include "formats/answers.h"

#include <gtest/gtest.h>

namespace zorp {
namespace {

struct SplitCase {
    const char* line;
    ItemKind kind;
    bool ok;
    const char* text;
    double number;
};

// A comma divides items unless it is quoted, so A,B fails as one text item. An empty number is
// accepted as 0. Range is checked by kind: 32768 is too large for Int16, 1E39 for a single and
// 1D400 even for a double.
TEST(SplitAnswer, OneAndTwoItems) {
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
        // The address of the one kind serves as an array of length 1.
        ASSERT_EQ(split_answer(c.line, &c.kind, 1, out), c.ok) << c.line;
        if (!c.ok) continue;
        if (c.kind == ItemKind::Text) {
            EXPECT_EQ(out[0].text, c.text) << c.line;
        } else {
            EXPECT_EQ(out[0].number, c.number) << c.line;
        }
    }
    // The number of items must match: "N, 5" fills both, while "N" alone is refused rather than
    // filled up with a default.
    const ItemKind two[] = {ItemKind::Text, ItemKind::Double};
    std::vector<AskValue> out;
    ASSERT_TRUE(split_answer("N, 5", two, 2, out));
    EXPECT_EQ(out[0].text, "N");
    EXPECT_EQ(out[1].number, 5);
    EXPECT_FALSE(split_answer("N", two, 2, out));
}

}  // namespace
}  // namespace zorp

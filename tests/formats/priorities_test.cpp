// The plan's priorities file: the columns, the optional header and
// byte-order mark, and a bad line refused with its file and line.
#include <gtest/gtest.h>

#include <stdexcept>

#include "formats/priorities.h"

namespace zorp {
namespace {

// Priority lists are parsed from string literals, the second argument serving as the file name in
// messages. The first test checks the fields of each row, including a quoted name and a row that
// leaves out the optional columns. The second expects every bad text to throw.
TEST(Priorities, ReadsTheColumns) {
    const auto v = read_priorities(
        "\xEF\xBB\xBFsat,priority,min_elevation,transmitter\n"
        "ISS,10\n"
        "# a comment\n"
        "AO-91,5,15,FM\n"
        "\"FOX-1B (AO-91)\",2.5,,Mode V\n",
        "prio.csv");
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].sat, "ISS");
    EXPECT_DOUBLE_EQ(v[0].priority, 10);
    EXPECT_FALSE(v[0].min_elevation);
    EXPECT_EQ(v[1].sat, "AO-91");
    ASSERT_TRUE(v[1].min_elevation);
    EXPECT_DOUBLE_EQ(*v[1].min_elevation, 15);
    EXPECT_EQ(v[1].transmitter, "FM");
    EXPECT_EQ(v[2].sat, "FOX-1B (AO-91)");
    EXPECT_EQ(v[2].transmitter, "Mode V");
    EXPECT_EQ(v[2].line, 5);
}

// "ISS,abc" must not pass as a header, and 1e400 is too large for a double.
TEST(Priorities, BadLinesNamed) {
    const struct {
        const char* text;
        const char* where;
    } cases[] = {
        {"ISS\n", "p.csv:1:"},
        {"ISS,0\n", "p.csv:1:"},
        {"ISS,-3\n", "p.csv:1:"},
        {"ISS,abc\n", "p.csv:1:"},
        {"ISS,1\nAO-91,2,91\n", "p.csv:2:"},
        {"ISS,1,,FM,extra\n", "p.csv:1:"},
        {",4\n", "p.csv:1:"},
        {"ISS,1e400\n", "p.csv:1:"},
    };
    for (const auto& c : cases) {
        try {
            read_priorities(c.text, "p.csv");
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const std::runtime_error& e) {
            // rfind with position 0 matches at the start only, so the message must begin with the
            // file and line.
            EXPECT_EQ(std::string(e.what()).rfind(c.where, 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace zorp

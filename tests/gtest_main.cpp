// The main of every C++ test program. As GoogleTest's own, and with
// ZORP_REQUIRE_ALL=1 in the environment (CI) a skipped test is a failure:
// the skip is reported, then the program ends with status 1 before the
// "[  SKIPPED ]" line that would make ctest count it as skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class SkipIsFailure : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& part) override {
        if (!part.skipped()) return;
        std::printf("FAIL: a test was skipped, and ZORP_REQUIRE_ALL=1 asks every test to run\n");
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(1);
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* all = std::getenv("ZORP_REQUIRE_ALL");
    if (all && std::strcmp(all, "1") == 0)
        ::testing::UnitTest::GetInstance()->listeners().Append(new SkipIsFailure);
    return RUN_ALL_TESTS();
}

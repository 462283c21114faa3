// What a C++ test needs from this machine. A test whose tool is missing
// never reads as passed:
//   ZORP_REQUIRE_PROGRAM("rotctld", "libhamlib-utils");   // in a test or SetUp
// skips the test (ctest shows "Skipped") with the program and its Debian
// package named; the tests' main (tests/gtest_main.cpp) makes every skip, this
// one or a plain GTEST_SKIP(), a failure when ZORP_REQUIRE_ALL=1 is set (CI).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace zorp::test {

// True where NAME is an executable file in one of PATH's folders.
inline bool program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace zorp::test

#define ZORP_REQUIRE_PROGRAM(program, package)                                          \
    do {                                                                                \
        if (!::zorp::test::program_on_path(program))                                    \
            GTEST_SKIP() << (program) << " is not installed (Debian package " << (package) \
                         << ")";                                                        \
    } while (0)

// write_all: every byte through, past partial writes; a failing descriptor
// gives its errno.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "formats/data_files.h"

namespace zorp {
namespace {

// More than a pipe holds: the writes come back partial until the reader
// has taken the rest.
TEST(WriteAll, AllOfALargeWriteArrivesThroughAPipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string data(1 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 % 251);
    std::string got;
    std::thread reader([&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    });
    int err = 0;
    EXPECT_TRUE(write_all(fds[1], data, err));
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(got, data);
}

TEST(WriteAll, AFailingDescriptorGivesItsErrno) {
    struct Case {
        const char* what;
        int expected;
    };
    // A pipe whose reader is gone (SIGPIPE ignored, as the modes do), a full
    // device, a descriptor open for reading only.
    signal(SIGPIPE, SIG_IGN);
    for (const Case& c : {Case{"pipe", EPIPE}, Case{"/dev/full", ENOSPC}, Case{"read-only", EBADF}}) {
        SCOPED_TRACE(c.what);
        int fd = -1;
        if (std::string(c.what) == "pipe") {
            int fds[2];
            ASSERT_EQ(::pipe(fds), 0);
            ::close(fds[0]);
            fd = fds[1];
        } else if (std::string(c.what) == "/dev/full") {
            fd = ::open("/dev/full", O_WRONLY);
        } else {
            fd = ::open("/dev/null", O_RDONLY);
        }
        ASSERT_GE(fd, 0);
        int err = 0;
        EXPECT_FALSE(write_all(fd, "some bytes", err));
        EXPECT_EQ(err, c.expected);
        ::close(fd);
    }
    signal(SIGPIPE, SIG_DFL);
}

TEST(WriteAll, NothingToWriteIsDoneAtOnce) {
    int err = 0;
    EXPECT_TRUE(write_all(-1, "", err));  // no write is tried
    EXPECT_EQ(err, 0);
}

}  // namespace
}  // namespace zorp

// Saving the station file when the device fails: the old file stays whole.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "../temp_folder.h"
#include "formats/data_files.h"
#include "formats/errors.h"

namespace zorp {
namespace {

// Real files in temporary folders are used to provoke failures in saving and reading. The save
// tests fork a child that writes under a file size limit or is killed at a varying moment, while
// the parent waits for it and then uses slurp to compare the surviving bytes. The read tests build
// folders, links, a pipe and an oversized file, and check that each is refused with its own
// message.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(SaveFault, FileSizeLimitKeepsTheOldFile) {
    const test::TempFolder dir;
    const std::string file = dir.dir.string() + "/ZORPGRND.DAT";
    const std::string old_content = "OLD\r\nPLACE\r\n 1  2  3  4 \r\n";
    ASSERT_TRUE(save_file_atomically(file, old_content).empty());
    // The signal setting and the size limit belong to the child process, so the parent can go on
    // writing files normally.
    const pid_t child = fork();
    if (child == 0) {
        // By default SIGXFSZ ends the process. Once ignored, a write past the limit fails with
        // EFBIG instead, and the save can report its reason.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{10, 10};
        setrlimit(RLIMIT_FSIZE, &lim);
        const std::string reason = save_file_atomically(file, std::string(100, 'x'));
        // _exit ends the child without running the exit handlers or flushing the buffers inherited
        // from the parent. The result travels in the exit status, since a failed expectation in
        // the child would not reach the parent.
        _exit(reason == "File too large" ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // WIFEXITED comes first because the exit status has no meaning if a signal ended the child.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(slurp(file), old_content);
    // The temporary file went with the failure: the folder holds the file alone.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.dir)) {
        EXPECT_EQ(e.path().filename(), "ZORPGRND.DAT");
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(SaveFault, KilledInTheMiddleLeavesTheOldOrTheNewFile) {
    const test::TempFolder dir;
    const std::string file = dir.dir.string() + "/ZORPGRND.DAT";
    const std::string a = "A-STATION\r\n" + std::string(3000, 'a') + "\r\n 1  2  3  4 \r\n";
    // The two contents differ in length, 3027 and 5027 bytes, as well as in their letters, so a
    // shortened or mixed file equals neither.
    const std::string b = "B-STATION\r\n" + std::string(5000, 'b') + "\r\n 5  6  7  8 \r\n";
    ASSERT_TRUE(save_file_atomically(file, a).empty());
    std::mt19937 rng(12345);
    for (int round = 0; round < 60; ++round) {
        const pid_t child = fork();
        if (child == 0) {
            // The child loops until it is killed. It starts with b, so its first save in the first
            // round really changes the file.
            for (int i = 0;; ++i) save_file_atomically(file, i % 2 ? a : b);
        }
        // The kill comes after a nominal 200 to 3199 microseconds, so rounds stop the child at
        // different points of a save.
        usleep(200 + rng() % 3000);
        kill(child, SIGKILL);
        // Waiting makes sure the child is gone before the file is read, and leaves no zombie
        // behind.
        waitpid(child, nullptr, 0);
        const std::string now = slurp(file);
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    }
}

}  // namespace
}  // namespace zorp

namespace zorp {
namespace {

TEST(ReadDataFile, RealReasonsForFilesThatCannotBeRead) {
    // mkdtemp overwrites the X characters in place, so the template must be a writable array.
    char tmpl[] = "/tmp/zorp-read-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const DataPaths paths{dir, ""};
    ::mkdir((dir + "/ZORP.TLE").c_str(), 0755);   // a folder
    ::symlink("LOOP2", (dir + "/LOOP1").c_str());  // a loop of links
    ::symlink("LOOP1", (dir + "/LOOP2").c_str());
    ::mkfifo((dir + "/FIFO").c_str(), 0644);        // would block a plain open
    ::symlink("/dev/zero", (dir + "/ZERO").c_str());  // would never end
    std::ofstream(dir + "/REAL") << "x";
    ::symlink("REAL", (dir + "/LINK").c_str());     // a link to a regular file reads
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"MISSING", "File not found: MISSING"},
        {"ZORP.TLE", "Cannot read ZORP.TLE: Is a directory"},
        {"LOOP1", "Cannot read LOOP1: Too many levels of symbolic links"},
        {"FIFO", "Cannot read FIFO: not a regular file"},
        {"ZERO", "Cannot read ZERO: not a regular file"},
    };
    for (const auto& c : cases) {
        try {
            read_data_file(paths, c.name);
            ADD_FAILURE() << c.name << " was read";
        } catch (const FatalError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Links as such are accepted: what counts is the target, which is a regular file here and a
    // device for ZERO.
    EXPECT_EQ(read_data_file(paths, "LINK"), "x");
    try {
        read_data_file(DataPaths{dir + "/none", ""}, "ZORP.TLE");
        ADD_FAILURE() << "a missing folder was read";
    } catch (const FatalError& e) {
        EXPECT_EQ(std::string(e.what()), "Data folder not found: " + dir + "/none");
    }
    // remove_all deletes the links themselves and does not follow them, so /dev/zero is not
    // touched.
    std::filesystem::remove_all(dir);
}

TEST(ReadDataFile, FilesOverTheLimitAreRefused) {
    char tmpl[] = "/tmp/zorp-read-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string big = dir + "/ZORP.TLE";
    {
        std::ofstream f(big);
    }
    // One byte over the limit is the smallest size that has to be refused.
    ASSERT_EQ(::truncate(big.c_str(), kMaxFileBytes + 1), 0);  // sparse: no disk space used
    std::string out;
    const FileReadError e = read_whole_file(big, out);
    EXPECT_EQ(e.result, ReadResult::TooLarge);
    EXPECT_EQ(read_error_text(e, "ZORP.TLE"), "Cannot read ZORP.TLE: larger than 256 MiB");
    EXPECT_TRUE(out.empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zorp

// Saving the station file when the device fails: the old file stays whole.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "formats/data_files.h"

namespace zorp {
namespace {

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/zorp-test-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

TEST(SaveFault, FileSizeLimitKeepsTheOldFile) {
    TempDir dir;
    const std::string file = dir.path + "/ZORPGRND.DAT";
    const std::string old_content = "OLD\r\nPLACE\r\n 1  2  3  4 \r\n";
    ASSERT_TRUE(save_file_atomically(file, old_content).empty());
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{10, 10};
        setrlimit(RLIMIT_FSIZE, &lim);
        const std::string reason = save_file_atomically(file, std::string(100, 'x'));
        _exit(reason == "File too large" ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(slurp(file), old_content);
    EXPECT_FALSE(std::ifstream(file + ".tmp").good());
}

TEST(SaveFault, KilledInTheMiddleLeavesTheOldOrTheNewFile) {
    TempDir dir;
    const std::string file = dir.path + "/ZORPGRND.DAT";
    const std::string a = "A-STATION\r\n" + std::string(3000, 'a') + "\r\n 1  2  3  4 \r\n";
    const std::string b = "B-STATION\r\n" + std::string(5000, 'b') + "\r\n 5  6  7  8 \r\n";
    ASSERT_TRUE(save_file_atomically(file, a).empty());
    std::mt19937 rng(12345);
    for (int round = 0; round < 60; ++round) {
        const pid_t child = fork();
        if (child == 0) {
            for (int i = 0;; ++i) save_file_atomically(file, i % 2 ? a : b);
        }
        usleep(200 + rng() % 3000);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const std::string now = slurp(file);
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    }
}

}  // namespace
}  // namespace zorp

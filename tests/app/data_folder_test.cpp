#include "app/data_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zorp {
namespace {

namespace fs = std::filesystem;

struct InTempFolder : ::testing::Test {
    fs::path dir, old;
    void SetUp() override {
        char tmpl[] = "/tmp/zorp-folder-XXXXXX";
        dir = mkdtemp(tmpl);
        old = fs::current_path();
        fs::create_directories(dir / "cwd");
        fs::current_path(dir / "cwd");
    }
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    std::string sample() const { return std::string(ZORP_SOURCE_DIR) + "/sample"; }
};

TEST_F(InTempFolder, FirstMatchWins) {
    const std::string xdg = (dir / "xdg").string(), home = (dir / "home").string();
    // -C first.
    EXPECT_EQ(choose_data_folder({"given", xdg, home, sample()}).dir, "given");
    // The user's folder: XDG_DATA_HOME, made and filled on first use, with a notice once.
    DataFolder f = choose_data_folder({"", xdg, home, sample()});
    EXPECT_EQ(f.dir, xdg + "/zorp90");
    EXPECT_EQ(f.notice, "Data folder " + xdg + "/zorp90 made with the sample files.");
    EXPECT_TRUE(f.error.empty());
    for (const char* name : {"ZORP.TLE", "ZORPGRND.DAT", "ZORPCGA.MAP", "ZORP.SRC"})
        EXPECT_EQ(fs::file_size(fs::path(f.dir) / name), fs::file_size(fs::path(sample()) / name)) << name;
    f = choose_data_folder({"", xdg, home, sample()});
    EXPECT_EQ(f.dir, xdg + "/zorp90");
    EXPECT_TRUE(f.notice.empty());  // once only
    // A user's own station stays when the folder is there.
    std::ofstream(fs::path(f.dir) / "ZORPGRND.DAT") << "MINE\n";
    choose_data_folder({"", xdg, home, sample()});
    std::ifstream in(fs::path(f.dir) / "ZORPGRND.DAT");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "MINE");
    // No XDG_DATA_HOME (or an empty one): ~/.local/share.
    EXPECT_EQ(choose_data_folder({"", "", home, sample()}).dir, home + "/.local/share/zorp90");
    EXPECT_TRUE(fs::exists(home + "/.local/share/zorp90/ZORP.TLE"));
    // Nothing to go by.
    EXPECT_FALSE(choose_data_folder({"", "", "", sample()}).error.empty());
}

TEST_F(InTempFolder, TheCurrentFolderTheClassicWay) {
    const std::string xdg = (dir / "xdg").string();
    std::ofstream("ZORPGRND.DAT") << "X\n";  // one of the two is enough
    const DataFolder f = choose_data_folder({"", xdg, "", sample()});
    EXPECT_EQ(f.dir, "");
    EXPECT_FALSE(fs::exists(xdg));
}

TEST(BundledSample, FoundFromTheBuildTree) {
    EXPECT_EQ(bundled_sample_dir(), std::string(ZORP_SOURCE_DIR) + "/sample");
}

}  // namespace
}  // namespace zorp

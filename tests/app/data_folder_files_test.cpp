// The interactive program's files: the data folder behind the screens.
#include "app/data_folder_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "../temp_folder.h"
#include "formats/errors.h"

namespace zorp {
namespace {

constexpr const char* kTle =
    "NOAA-11\n"
    "1 19531U 88089A   91119.83611234  .00000000  00000-0  00000-0 0  9991\n"
    "2 19531  98.9712 143.2208 0011896 187.3671 172.7125 14.12993542133119\n";

// --track and start-up both ask for the elements: the file is read once,
// and a later change of the file does not split the two.
TEST(DataFolderFiles, ReadsTheElementFileOnce) {
    const test::TempFolder dir;
    dir.write("ZORP.TLE", kTle);
    const DataPaths paths{dir.dir.string(), ""};
    DataFolderFiles files(paths, nullptr);
    ASSERT_EQ(files.elements().sets.size(), 1u);
    std::filesystem::remove(dir.dir / "ZORP.TLE");
    ASSERT_EQ(files.elements().sets.size(), 1u);
    EXPECT_EQ(files.elements().sets[0].name, "NOAA-11");
    EXPECT_EQ(files.element_reads(), 1);
}

// A failed read is kept too: every ask gets start-up's message.
TEST(DataFolderFiles, AMissingElementFileFailsTheSameEveryTime) {
    const test::TempFolder dir;
    const DataPaths paths{dir.dir.string(), ""};
    DataFolderFiles files(paths, nullptr);
    for (int i = 0; i < 2; ++i) {
        try {
            files.elements();
            FAIL() << "no error";
        } catch (const FatalError& e) {
            EXPECT_STREQ(e.what(), "File not found: ZORP.TLE");
        }
        dir.write("ZORP.TLE", kTle);  // made after the first read: not seen
    }
    EXPECT_EQ(files.element_reads(), 1);
}

TEST(DataFolderFiles, EchoesStartupLinesWithoutControlBytes) {
    const test::TempFolder dir;
    const DataPaths paths{dir.dir.string(), ""};
    std::FILE* echo = std::tmpfile();
    ASSERT_NE(echo, nullptr);
    DataFolderFiles files(paths, echo);
    files.echo_startup("a\x1b[2Jb\tc\xe9");
    std::rewind(echo);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, echo), nullptr);
    EXPECT_STREQ(line, "a?[2Jb?c?\n");
    std::fclose(echo);
    // Without an echo nothing is written anywhere (and nothing fails).
    DataFolderFiles quiet(paths, nullptr);
    quiet.echo_startup("line");
}

TEST(DataFolderFiles, SavingIntoAFolderThatIsGoneGivesTheReason) {
    const test::TempFolder dir;
    const DataPaths paths{dir.dir.string() + "/gone", ""};  // removed while the program ran
    DataFolderFiles files(paths, nullptr);
    EXPECT_EQ(files.save_station("ID\nPLACE\n 1 2 3 4\n"), "No such file or directory");
    const DataPaths here{dir.dir.string(), ""};
    DataFolderFiles saving(here, nullptr);
    EXPECT_EQ(saving.save_station("ID\n"), "");
    std::string back;
    EXPECT_EQ(read_whole_file((dir.dir / "ZORPGRND.DAT").string(), back).result, ReadResult::Ok);
    EXPECT_EQ(back, "ID\n");
}

}  // namespace
}  // namespace zorp

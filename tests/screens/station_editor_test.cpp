// The ground station editor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "frontends/scripted.h"
#include "screens/menu.h"

namespace zorp {
namespace {

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/zorp-test-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

TEST(SaveFault, EditorReportsAFolderThatIsGone) {
    TempDir dir;
    auto p = std::make_unique<Program>();
    p->paths.data_dir = dir.path + "/gone";  // removed while the program ran
    p->station = Station{"OLD", "PLACE", 1, 2, 3, 4};
    auto fe = make_scripted_frontend(std::string_view("YNEWID\n\n\n\n\n\nN "));
    p->pc.frontend = fe.get();
    set_text_mode(p->pc);
    EXPECT_EQ(edit_station(*p), Next::StationRefreshAndMenu);
    std::string screen;
    for (int r = 1; r <= 25; ++r) screen += screen_row(p->pc, r) + "\n";
    EXPECT_NE(screen.find("DATA NOT SAVED: No such file or directory"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("DATA SAVED AS"), std::string::npos);
    EXPECT_EQ(p->station.station_id, "NEWID");  // the record keeps the new values
}

}  // namespace
}  // namespace zorp

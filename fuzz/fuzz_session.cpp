// A whole session from the main menu on: "P" and then arbitrary bytes as keys,
// so that answers go through the prediction dialogue and report (and anything
// the menu reaches afterwards), on the sample data.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/data_folder_files.h"
#include "screens/prediction.h"
#include "screens/program.h"
#include "formats/errors.h"
#include "frontends/scripted.h"

namespace {
std::string data_dir() {
    static std::string dir;
    if (!dir.empty()) return dir;
    char tmpl[] = "/tmp/zorp-fuzz-XXXXXX";
    dir = mkdtemp(tmpl);
    for (const char* name : {"ZORP.TLE", "ZORPGRND.DAT", "ZORPCGA.MAP"}) {
        const std::string from = std::string(ZORP_SOURCE_DIR) + "/sample/" + name;
        const std::string to = dir + "/" + name;
        FILE* in = std::fopen(from.c_str(), "rb");
        FILE* out = std::fopen(to.c_str(), "wb");
        if (!in || !out) std::abort();
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, out);
        std::fclose(in);
        std::fclose(out);
    }
    return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorp;
    std::vector<ScriptKey> keys{{ScriptKey::Char, 'P', 0}};
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xE0 && i + 1 < size) {
            keys.push_back({ScriptKey::Extended, data[++i], 0});
        } else if (data[i] == 0xE1 && i + 1 < size) {
            keys.push_back({ScriptKey::Idle, 0, int32_t(data[++i] % 8) + 1});  // a few idle polls
        } else {
            keys.push_back({ScriptKey::Char, data[i], 0});
        }
    }
    // Every run starts from the sample station file (an earlier run may have saved another).
    static const std::string station = [] {
        std::string s;
        FILE* f = std::fopen((data_dir() + "/ZORPGRND.DAT").c_str(), "rb");
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
        return s;
    }();
    if (FILE* f = std::fopen((data_dir() + "/ZORPGRND.DAT").c_str(), "wb")) {
        std::fwrite(station.data(), 1, station.size(), f);
        std::fclose(f);
    }
    auto fe = make_scripted_frontend(std::move(keys));
    auto p = std::make_unique<Program>();
    p->data.paths.data_dir = data_dir();
    p->data.paths.printer_dest = "/dev/null";
    DataFolderFiles files(p->data.paths, nullptr);
    p->files = &files;
    Pc& pc = p->dev.pc;
    pc.clock.fixed = true;
    pc.clock.set = {2018, 1, 20, 12, 0, 0};
    pc.clock.step_seconds = 7;
    pc.frontend = fe.get();
    try {
        run_program(*p);
    } catch (const ProgramExit&) {
    } catch (const FatalError&) {
    }
    (void)finish_report_channel(p->prediction_screen());
    return 0;
}

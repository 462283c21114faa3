// The app's files as the screens tests give them: texts held in memory (a
// missing file is one without a text), every echo, hold and save recorded.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/classic_elements.h"
#include "formats/errors.h"
#include "screens/program_files.h"

namespace zorp::test {

struct FakeFiles final : ProgramFiles {
    std::optional<std::string> element_text, station, map;  // nullopt: the file is missing
    std::string save_error;  // what a save answers ("" = saved)

    int element_reads = 0, holds = 0;
    std::vector<std::string> echoed, saved;

    const ClassicElementFile& elements() override {
        ++element_reads;
        parsed_ = read_elements_text(text_of(element_text, "ZORP.TLE"), "ZORP.TLE");
        return parsed_;
    }
    std::string station_text() override { return text_of(station, "ZORPGRND.DAT"); }
    std::string map_image() override { return text_of(map, "ZORPCGA.MAP"); }
    FileReadError try_map_image(std::string& out) override {
        if (!map) return {ReadResult::NotFound, 0};
        out = *map;
        return {};
    }
    std::string save_station(std::string_view text) override {
        if (save_error.empty()) saved.emplace_back(text);
        return save_error;
    }
    void echo_startup(std::string_view line) override { echoed.emplace_back(line); }
    void hold_screen() override { ++holds; }

private:
    static std::string text_of(const std::optional<std::string>& t, const char* name) {
        if (!t) throw FatalError(std::string("File not found: ") + name);
        return *t;
    }
    ClassicElementFile parsed_;
};

}  // namespace zorp::test

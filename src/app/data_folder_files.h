// The interactive program's files: the data folder behind the screens, the
// start-up lines echoed to standard error in scripted mode.
#pragma once
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "formats/data_files.h"
#include "screens/program_files.h"

namespace zorp {

class DataFolderFiles final : public ProgramFiles {
public:
    // echo: where the start-up lines are copied (nullptr: nowhere);
    // hold: called after start-up showed a warning (nullptr: nothing).
    DataFolderFiles(const DataPaths& paths, std::FILE* echo, std::function<void()> hold = {})
        : paths_(paths), echo_(echo), hold_(std::move(hold)) {}

    // Read on the first call, kept for the run (--track and start-up share it).
    const ClassicElementFile& elements() override;
    std::string station_text() override;
    std::string map_image() override;
    FileReadError try_map_image(std::string& out) override;
    std::string save_station(std::string_view text) override;
    void echo_startup(std::string_view line) override;
    void hold_screen() override;

    // How often the element file was read (at most once).
    int element_reads() const { return element_reads_; }

private:
    const DataPaths& paths_;
    std::FILE* echo_;
    std::function<void()> hold_;
    std::optional<ClassicElementFile> elements_;
    std::exception_ptr elements_error_;
    int element_reads_ = 0;
};

}  // namespace zorp

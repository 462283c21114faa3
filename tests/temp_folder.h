// A temporary data folder, removed at the end.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zorp::test {

struct TempFolder {
    std::filesystem::path dir;
    TempFolder() {
        char tmpl[] = "/tmp/zorp-test-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~TempFolder() { std::filesystem::remove_all(dir); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
};

}  // namespace zorp::test

/*
 * Turns the screen held in memory into files: the text cells as plain lines and, in graphics mode,
 * the pixels as a binary image beside them. Both contents are built whole in memory and pass
 * through one writer, which returns the reason of a failure instead of throwing.
 */
#include "pc/screenfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/text.h"

namespace zorp {

std::string screen_text(const Pc& pc) {
    std::string out;
    out.reserve(kRows * (kCols + 1));
    for (const auto& row : pc.text.cells) {
        out += printable({row.data(), row.size()}, std::string_view::npos, HighBytes::Replace);
        out += '\n';
    }
    return out;
}

std::string screen_pbm(const Pc& pc) {
    std::string out = "P4\n640 200\n";
    for (int y = 0; y < kHeightPx; ++y) {
        const int off = pixel_offset(0, y);
        out.append(reinterpret_cast<const char*>(&pc.gfx.memory[size_t(off)]), kCols);
    }
    return out;
}

namespace {
std::string write_whole(const std::string& path, const std::string& content) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return path + ": " + std::strerror(errno);
    const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // The file is closed even after a short write, and the result counts because buffered bytes
    // may fail only now.
    const bool closed = std::fclose(f) == 0;
    return ok && closed ? "" : path + ": write failed";
}
}  // namespace

std::string write_screen_file(const Pc& pc, const std::string& path) {
    std::string err = write_whole(path, screen_text(pc));
    const std::string pbm = path + ".pbm";
    if (pc.mode == ScreenMode::Graphics) {
        const std::string e2 = write_whole(pbm, screen_pbm(pc));
        // A failed text file does not stop the image, but its reason is the one returned.
        if (err.empty()) err = e2;
    } else {
        std::remove(pbm.c_str());
    }
    return err;
}

}  // namespace zorp

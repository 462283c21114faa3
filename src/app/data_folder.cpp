/*
 * Settles which folder the data files are read from, and sets up the user's own folder when it
 * does not exist yet. choose_data_folder tries the places in order and returns at the first that
 * fits; only its last step writes to the disk. The outcome comes back in the result's three
 * strings, not by exceptions for the failures it tests, so a caller must look at error before
 * using dir. bundled_sample_dir finds the files to copy and is called by the caller, who passes
 * its answer in.
 */
#include "app/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "formats/data_files.h"
#include "formats/sources.h"

namespace zorp {

namespace {

namespace fs = std::filesystem;

// True for whatever exists and is not a directory, devices and pipes included. stat follows
// symbolic links, so a link to a file counts and a dangling one does not.
bool is_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Both files are needed for a folder to count as the sample; the map and the source list are not
// asked for here.
bool holds_sample(const std::string& dir) {
    return !dir.empty() && is_file(dir + "/" + std::string(kElementFile)) &&
           is_file(dir + "/" + std::string(kStationFile));
}

}  // namespace

std::string bundled_sample_dir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Two steps up from the program and down again: /usr/bin/zorp90 gives
        // /usr/share/zorp90/sample. The link in /proc names the real program file, so the current
        // folder and PATH play no part.
        const fs::path installed = exe.parent_path().parent_path() / "share" / "zorp90" / "sample";
        if (holds_sample(installed.string())) return installed.string();
    }
#ifdef ZORP_SOURCE_SAMPLE_DIR
    if (holds_sample(ZORP_SOURCE_SAMPLE_DIR)) return ZORP_SOURCE_SAMPLE_DIR;
#endif
    return "";
}

DataFolder choose_data_folder(const DataFolderPlaces& places) {
    DataFolder out;
    if (!places.option_dir.empty()) {
        out.dir = places.option_dir;
        return out;
    }
    // The classic way: the data files in the current folder (a missing one
    // there is still the fatal "File not found").
    if (is_file(std::string(kElementFile)) || is_file(std::string(kStationFile))) return out;

    std::string base;
    if (!places.xdg_data_home.empty()) {
        base = places.xdg_data_home;
    } else if (!places.home.empty()) {
        base = places.home + "/.local/share";
    } else {
        out.error = "No data folder: give one with -C DIR, or set HOME";
        return out;
    }
    out.dir = base + "/zorp90";
    std::error_code ec;
    // A folder that is already there is taken as it stands: no sample file is added to it, and no
    // notice is given.
    if (fs::is_directory(out.dir, ec)) return out;

    // First use: the folder with the bundled sample files.
    fs::create_directories(out.dir, ec);
    if (ec) {
        out.error = "Cannot make the data folder " + out.dir + ": " + ec.message();
        return out;
    }
    if (places.sample_dir.empty()) {
        out.notice = "Data folder " + out.dir + " made; no sample files were found to put in it.";
        return out;
    }
    for (std::string_view name : {kElementFile, kStationFile, kMapFile, kSourceFile}) {
        const fs::path from = fs::path(places.sample_dir) / std::string(name);
        const fs::path to = fs::path(out.dir) / std::string(name);
        // The source list alone may be absent from the sample. For the other three a missing file
        // makes copy_file fail, and that is fatal.
        if (name == kSourceFile && !is_file(from.string())) continue;  // a sample of before the update
        // With skip_existing a file that is already at the target is kept and is no error.
        fs::copy_file(from, to, fs::copy_options::skip_existing, ec);
        if (ec) {
            out.error = "Cannot copy " + from.string() + " to " + out.dir + ": " + ec.message();
            return out;
        }
        // copy_file carries the mode of the sample over, which may be read-only in an installed
        // tree. This sets the copy to 0644, so its owner can write to it.
        fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read, ec);
    }
    out.notice = "Data folder " + out.dir + " made with the sample files.";
    return out;
}

}  // namespace zorp

#include "formats/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "formats/errors.h"

namespace zorp {

std::string data_path(const DataPaths& paths, std::string_view name) {
    if (paths.data_dir.empty()) return std::string(name);
    std::string p = paths.data_dir;
    if (p.back() != '/') p += '/';
    p += name;
    return p;
}

ReadResult read_whole_file(const std::string& path, std::string& out) {
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    struct stat st {};
    if (!f || fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        if (f) std::fclose(f);
        return ReadResult::NotFound;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const bool failed = std::ferror(f);
    std::fclose(f);
    return failed ? ReadResult::Failed : ReadResult::Ok;
}

std::string read_data_file(const DataPaths& paths, std::string_view name) {
    std::string content;
    switch (read_whole_file(data_path(paths, name), content)) {
        case ReadResult::Ok: break;
        case ReadResult::NotFound: throw FatalError("File not found: " + std::string(name));
        case ReadResult::Failed: throw FatalError("Device I/O error: " + std::string(name));
    }
    return content;
}

std::string errno_text(int err) { return std::strerror(err); }

namespace {

bool write_all(int fd, std::string_view data, int& err) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        data.remove_prefix(size_t(n));
    }
    return true;
}
}  // namespace

std::string save_file_atomically(const std::string& path, std::string_view content) {
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno_text(errno);
    int err = 0;
    bool ok = write_all(fd, content, err);
    if (ok && ::fsync(fd) != 0) {
        err = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return errno_text(err);
    }
    return "";
}

}  // namespace zorp

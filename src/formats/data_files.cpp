/*
 * Reads whole data files into memory and replaces files so that a reader of the path finds either
 * the old content or the new. The low-level functions report failure through return values that
 * carry an errno or its text; read_data_file turns such a result into a FatalError for its
 * callers. Saving goes through write_all and then syncs, closes and renames, in that order.
 */
#include "formats/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/errors.h"

namespace zorp {

std::string data_path(const DataPaths& paths, std::string_view name) {
    if (paths.data_dir.empty()) return std::string(name);
    std::string p = paths.data_dir;
    // "data" and "data/" lead to the same path.
    if (p.back() != '/') p += '/';
    p += name;
    return p;
}

FileReadError read_whole_file(const std::string& path, std::string& out) {
    out.clear();
    // Not blocking on a FIFO while it is opened: it is refused below anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        return {err == ENOENT ? ReadResult::NotFound : ReadResult::Failed, err};
    }
    struct stat st {};
    // Asked of the open descriptor, not the path, so type and size belong to the very file that
    // will be read.
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may change errno.
        const int err = errno;
        ::close(fd);
        return {ReadResult::Failed, err};
    }
    // Opening a directory for reading succeeds, so it has to be caught here; EISDIR gives the
    // message its reason.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return {ReadResult::Failed, EISDIR};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return {ReadResult::NotRegular, 0};
    }
    // A file of exactly kMaxFileBytes still passes.
    if (st.st_size > kMaxFileBytes) {
        ::close(fd);
        return {ReadResult::TooLarge, 0};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The size only saves reallocations; the loop reads until end of file, whatever fstat said.
    out.reserve(size_t(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            // A failed read leaves out empty, never holding part of the file.
            out.clear();
            return {ReadResult::Failed, err};
        }
        if (n == 0) break;
        // Checked before appending, so out never grows past the limit.
        if (static_cast<long long>(out.size()) + n > kMaxFileBytes) {  // it grew while being read
            ::close(fd);
            out.clear();
            return {ReadResult::TooLarge, 0};
        }
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return {};
}

std::string read_error_text(const FileReadError& e, std::string_view name) {
    const std::string n(name);
    switch (e.result) {
        case ReadResult::Ok: return "";
        case ReadResult::NotFound: return "File not found: " + n;
        case ReadResult::NotRegular: return "Cannot read " + n + ": not a regular file";
        case ReadResult::TooLarge: return "Cannot read " + n + ": larger than 256 MiB";
        // Only this case has an errno worth showing, so it leaves the switch for the message
        // below.
        case ReadResult::Failed: break;
    }
    return "Cannot read " + n + ": " + errno_text(e.err);
}

std::string read_data_file(const DataPaths& paths, std::string_view name) {
    if (!paths.data_dir.empty()) {
        struct stat st {};
        // Without this check a missing folder would be reported as a missing file.
        if (::stat(paths.data_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw FatalError("Data folder not found: " + paths.data_dir);
    }
    std::string content;
    const FileReadError e = read_whole_file(data_path(paths, name), content);
    if (e.result != ReadResult::Ok) throw FatalError(read_error_text(e, name));
    return content;
}

std::string errno_text(int err) {
    char buf[128];
    // The GNU strerror_r returns the text (which may not be buf); unlike
    // strerror it is safe beside other threads.
    return std::string(strerror_r(err, buf, sizeof buf));
}

bool write_all(int fd, std::string_view data, int& err) {
    while (!data.empty()) {
        // A write may take less than it was offered: if 4 of 10 bytes are taken, the next pass
        // offers the other 6. Empty data succeeds without a call, and err is set only on failure.
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        if (n == 0) {  // nothing taken of a non-empty write: it would never end
            err = EIO;
            return false;
        }
        data.remove_prefix(size_t(n));
    }
    return true;
}

std::string save_file_atomically(const std::string& path, std::string_view content) {
    const size_t slash = path.rfind('/');
    // "a/b" gives "a" and a bare name gives "."; for "/b" the slash itself is kept, as the folder
    // would otherwise be empty.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + (slash == 0));
    // The old file's permission bits, or those of a new file.
    mode_t mode = 0644;
    struct stat old {};
    // When stat fails, as for a new file, 0644 stands.
    if (::stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777;

    // A temporary file of a unique name, made here and now: never one that
    // was there before, never through a link.
    std::string tmp;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".tmp%ld.%u", long(::getpid()), attempt);
        tmp = path + suffix;
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name already taken is worth another attempt; other errors would meet the next
        // name too.
        if (fd < 0 && errno != EEXIST) return errno_text(errno);
    }
    if (fd < 0) return errno_text(EEXIST);
    int err = 0;
    // fchmod sets the bits exactly, while a mode given to open is reduced by the umask. The comma
    // expression stores errno and yields false.
    bool ok = ::fchmod(fd, mode) == 0 || (err = errno, false);
    ok = ok && write_all(fd, content, err);
    // The data must reach the disk before the rename, or a crash could leave the path naming an
    // incomplete file.
    if (ok && ::fsync(fd) != 0) {
        err = errno;
        ok = false;
    }
    // Closed in any case, but its error counts only if nothing failed before, so the first reason
    // is the one returned.
    if (::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    // Both names are in one folder, so the rename replaces the old file in a single step.
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return errno_text(err);
    }
    // The rename itself lasts only once the folder is on the disk.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so a failure to open or sync the folder is not reported.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return "";
}

}  // namespace zorp

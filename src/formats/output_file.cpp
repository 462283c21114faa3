/*
 * Opens an output as a stdio FILE, either plain or, for a name ending in ".zst", with a compressor
 * behind it through fopencookie. Written data collects in the FILE's buffer, then passes through
 * zstd_write to ZstdSink::put and on to the descriptor. The end of the zstd frame is written only
 * on closing, so success is known only once close_output_file has returned true.
 */
#include "formats/output_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <memory>
#include <vector>

#include "formats/data_files.h"

namespace zorp {

namespace {

// The compressing stream behind a zstd output's FILE.
struct ZstdSink {
    int fd = -1;
    ZSTD_CCtx* cctx = nullptr;
    std::vector<char> out;
    int err = 0;  // the first write error

    bool flush_out(size_t n) {
        const char* p = out.data();
        while (n > 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                err = errno;
                return false;
            }
            p += w;
            n -= size_t(w);
        }
        return true;
    }
    // Compresses `size` bytes (none with `end`: the frame's end).
    bool put(const char* data, size_t size, ZSTD_EndDirective mode) {
        ZSTD_inBuffer in{data, size, 0};
        for (;;) {
            ZSTD_outBuffer o{out.data(), out.size(), 0};
            const size_t left = ZSTD_compressStream2(cctx, &o, &in, mode);
            if (ZSTD_isError(left)) {
                err = EIO;
                return false;
            }
            if (!flush_out(o.pos)) return false;
            // While data is still coming it is enough that the compressor has taken the input,
            // some of which it may hold back. At the end the loop runs until nothing is left to
            // flush.
            const bool done = mode == ZSTD_e_continue ? in.pos == in.size : left == 0;
            if (done) return true;
        }
    }
};

ssize_t zstd_write(void* cookie, const char* data, size_t size) {
    ZstdSink& s = *static_cast<ZstdSink*>(cookie);
    // The first error sticks: later writes fail with the same errno and compress nothing more.
    if (s.err || !s.put(data, size, ZSTD_e_continue)) {
        errno = s.err;
        return -1;
    }
    return ssize_t(size);
}

int zstd_close(void* cookie) {
    // Takes back the ownership that open_output_file released, so the sink is freed on failure
    // too.
    std::unique_ptr<ZstdSink> s(static_cast<ZstdSink*>(cookie));
    bool ok = s->err == 0 && s->put(nullptr, 0, ZSTD_e_end);
    ZSTD_freeCCtx(s->cctx);
    if (::close(s->fd) != 0 && ok) {
        s->err = errno;
        ok = false;
    }
    if (!ok) errno = s->err;
    return ok ? 0 : EOF;
}

bool ends_with(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    // Device and inode are compared, so two links to one file match. A path that stat cannot
    // examine, such as an output not yet created, gives false.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::FILE* open_output_file(const std::string& path, std::string& error) {
    // O_TRUNC empties an existing file at once, so a same_file check against an input has to come
    // before this call.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "Cannot write " + path + ": " + errno_text(errno);
        return nullptr;
    }
    if (!ends_with(path, ".zst")) {
        std::FILE* f = ::fdopen(fd, "w");
        if (!f) {
            error = "Cannot write " + path + ": " + errno_text(errno);
            ::close(fd);
        }
        return f;
    }
    auto sink = std::make_unique<ZstdSink>();
    sink->fd = fd;
    sink->cctx = ZSTD_createCCtx();
    sink->out.resize(ZSTD_CStreamOutSize());
    if (!sink->cctx) {
        error = "Cannot write " + path + ": no memory for the compression";
        ::close(fd);
        return nullptr;
    }
    ZSTD_CCtx_setParameter(sink->cctx, ZSTD_c_compressionLevel, 3);
    std::FILE* f = ::fopencookie(sink.get(), "w", cookie_io_functions_t{nullptr, zstd_write, nullptr, zstd_close});
    if (!f) {
        error = "Cannot write " + path + ": " + errno_text(errno);
        ZSTD_freeCCtx(sink->cctx);
        ::close(fd);
        return nullptr;
    }
    // A large buffer: the compressor works on big pieces.
    std::setvbuf(f, nullptr, _IOFBF, 1 << 17);
    // From here the FILE owns the sink, and zstd_close frees it.
    sink.release();
    return f;
}

bool close_output_file(std::FILE* f, const std::string& path, std::string& error) {
    errno = 0;
    const bool flushed = std::fflush(f) == 0;
    // Saved now because fclose can change errno. For a ".zst" output fclose also runs zstd_close,
    // which can fail even after a good flush.
    const int e0 = errno;
    const bool had_error = std::ferror(f) != 0 || !flushed;
    errno = 0;
    const bool closed = std::fclose(f) == 0;
    if (had_error || !closed) {
        // e can be 0 when an earlier write failed and its errno is gone; the message then ends at
        // the path.
        const int e = e0 ? e0 : errno;
        error = "Cannot write " + path + (e ? ": " + errno_text(e) : "");
        return false;
    }
    return true;
}

}  // namespace zorp

/*
 * Serves lines out of buf_, which fill() tops up by at most 64 KiB at a time, straight from the
 * file or through the zstd decoder. open() must succeed before next() is called. next() calls
 * fill() only when the buffer holds no further line feed. The end of the file and a fault are
 * remembered, so later fills stop at once.
 */
#include "formats/line_source.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include "formats/data_files.h"

namespace zorp {

LineSource::~LineSource() {
    if (file_) std::fclose(file_);
    if (dctx_) ZSTD_freeDCtx(static_cast<ZSTD_DCtx*>(dctx_));
}

bool LineSource::open(const std::string& path, std::string& error) {
    path_ = path;
    // O_NONBLOCK keeps the open from waiting for a writer on a FIFO, which the file type check
    // then refuses. For a regular file the flag is cleared again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno == ENOENT ? "File not found: " + path : "Cannot read " + path + ": " + errno_text(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "Cannot read " + path + ": " + (S_ISDIR(st.st_mode) ? errno_text(EISDIR) : "not a regular file");
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file_ = ::fdopen(fd, "r");
    if (!file_) {
        error = "Cannot read " + path + ": " + errno_text(errno);
        ::close(fd);
        return false;
    }
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".zst") == 0) {
        dctx_ = ZSTD_createDCtx();
        raw_.resize(ZSTD_DStreamInSize());
    }
    return true;
}

bool LineSource::fill() {
    if (eof_ || !error_.empty()) return false;
    // What is left of the buffer moves to its front.
    buf_.erase(0, pos_);
    pos_ = 0;
    char chunk[1 << 16];
    if (!dctx_) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, file_);
        if (n == 0) {
            if (std::ferror(file_)) error_ = "Cannot read " + path_ + ": " + errno_text(errno);
            eof_ = true;
            return false;
        }
        buf_.append(chunk, n);
        return true;
    }
    for (;;) {
        if (raw_pos_ == raw_len_) {
            raw_len_ = std::fread(raw_.data(), 1, raw_.size(), file_);
            raw_pos_ = 0;
            if (raw_len_ == 0) {
                if (std::ferror(file_)) {
                    error_ = "Cannot read " + path_ + ": " + errno_text(errno);
                } else if (frame_open_) {
                    error_ = "Cannot read " + path_ + ": the zstd data is cut off";
                }
                eof_ = true;
                return false;
            }
        }
        ZSTD_inBuffer in{raw_.data(), raw_len_, raw_pos_};
        ZSTD_outBuffer out{chunk, sizeof chunk, 0};
        const size_t r = ZSTD_decompressStream(static_cast<ZSTD_DCtx*>(dctx_), &out, &in);
        raw_pos_ = in.pos;
        // ZSTD_decompressStream returns 0 once a frame is fully decoded and flushed. After any
        // other result, running out of input means cut-off data; after 0 it is a normal end, and
        // another frame may also follow.
        frame_open_ = !ZSTD_isError(r) && r != 0;
        if (ZSTD_isError(r)) {
            error_ = "Cannot read " + path_ + ": not zstd data (" + ZSTD_getErrorName(r) + ")";
            return false;
        }
        // A call may take input and yield nothing, as when it has read only a frame header. The
        // loop then goes on, because true promises next() new bytes.
        if (out.pos > 0) {
            buf_.append(chunk, out.pos);
            return true;
        }
    }
}

bool LineSource::next(std::string& line) {
    for (;;) {
        const size_t nl = buf_.find('\n', pos_);
        if (nl != std::string::npos) {
            line.assign(buf_, pos_, nl - pos_);
            pos_ = nl + 1;
            return true;
        }
        if (!fill()) {
            // At a normal end the bytes after the last line feed form one more line. On a fault
            // they are withheld, as that line may be incomplete.
            if (!error_.empty() || pos_ >= buf_.size()) return false;
            line.assign(buf_, pos_, std::string::npos);
            pos_ = buf_.size();
            return true;
        }
    }
}

}  // namespace zorp

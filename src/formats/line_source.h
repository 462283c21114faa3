// Reading a (possibly very large) text file a line at a time, decompressing
// it with zstd on the fly when its name ends in ".zst".
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zorp {

class LineSource {
public:
    LineSource() = default;
    ~LineSource();
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    // Opens the file (a regular file only: a FIFO or device is refused);
    // false with `error` set ("Cannot read NAME: reason").
    bool open(const std::string& path, std::string& error);
    // The next line without its "\n" (a last line without one counts);
    // false at the end or on a fault (then error() is set).
    bool next(std::string& line);
    const std::string& error() const { return error_; }

private:
    bool fill();  // more bytes into buf_; false at the end or on a fault
    std::FILE* file_ = nullptr;
    void* dctx_ = nullptr;  // ZSTD_DCtx for a .zst file
    std::vector<char> raw_;
    size_t raw_pos_ = 0, raw_len_ = 0;
    std::string buf_;
    size_t pos_ = 0;
    bool eof_ = false;
    bool frame_open_ = false;  // a .zst frame begun and not ended
    std::string path_, error_;
};

}  // namespace zorp

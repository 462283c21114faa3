// Splitting a text file into lines: LF or CR LF ends a line, a last line may
// lack its line end; a character with code 26 ends the file.
#pragma once
#include <string_view>

namespace zorp {

// The content up to a code 26 (end-of-file character), if there is one.
inline std::string_view until_end_of_file(std::string_view content) {
    const size_t eof = content.find(char(26));
    return eof == std::string_view::npos ? content : content.substr(0, eof);
}

// The content proper: without a UTF-8 byte-order mark, and ending at a code 26.
inline std::string_view content_body(std::string_view content) {
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    return until_end_of_file(content);
}

struct LineReader {
    std::string_view rest;
    bool at_end() const { return rest.empty(); }
    // The next line without its line end.
    std::string_view next() {
        const size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }
};

}  // namespace zorp

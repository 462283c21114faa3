// The output file of the modes (--output): a file written as the rows come,
// compressed on the fly with zstd when its name ends in ".zst" (readable by
// zstdcat, a frame that a cut-off run leaves unfinished).
#pragma once
#include <cstdio>
#include <string>

namespace zorp {

// Opens (creates or empties) the file for writing; nullptr with `error` set
// ("Cannot write NAME: reason") when it cannot be opened.
std::FILE* open_output_file(const std::string& path, std::string& error);

// True when both paths name one existing file (the same device and inode:
// through a link or another spelling too). The modes refuse an output that
// is one of their inputs, which opening it would empty.
bool same_file(const std::string& a, const std::string& b);

// Finishes and closes it (for .zst the end of the frame); false with
// `error` set when any of the writing failed.
bool close_output_file(std::FILE* f, const std::string& path, std::string& error);

}  // namespace zorp

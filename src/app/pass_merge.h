// Joining the outputs of `zorp90 passes --shard` runs (CSV or JSON, each
// sorted as a run writes it) into the single run's bytes.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace zorp {

// Merges the files (plain or .zst) into `out`: the header once, the rows in
// the output's order (AOS, station, satellite, catalogue number, then the
// whole row), the rows without an AOS last. Returns the exit status: 0, or
// 1 with a message on err (a file that cannot be read, is not a passes
// output, differs from the others in its header or format, or is not in
// order).
int merge_pass_outputs(const std::vector<std::string>& files, std::FILE* out, std::FILE* err);

}  // namespace zorp

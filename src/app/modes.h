// The command-line modes: `zorp90 passes` (the passes of any number of
// satellites over any number of stations) and `zorp90 look` (where the
// satellites are seen at one time or over a span), as text, CSV or JSON.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace zorp {

// True when the arguments start with a mode word.
bool is_mode(const std::vector<std::string>& args);

// Runs the mode named by args[0]; returns the exit status (0 with results,
// 1 when an input file cannot be read, 2 for a bad option or value).
int run_mode(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace zorp

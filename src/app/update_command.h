// The command line of `zorp90 update`.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace zorp {

// args[0] is "update". Returns the exit status (2 for a usage error).
int update_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// A size as given to --max-size: bytes, or with a suffix K, M or G (powers of
// 1024). False for anything else or 0.
bool parse_size(const std::string& text, long long& bytes);

}  // namespace zorp

// A bad option, value or combination of options on the command line: the
// program says why and ends with status 2, pointing at the command's --help.
#pragma once
#include <string>

namespace zorp {

struct UsageError {
    std::string message;
};

}  // namespace zorp

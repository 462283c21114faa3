// Ways out of the normal control flow.
#pragma once
#include <stdexcept>
#include <string>

namespace zorp {

// An error the program does not trap: the platform's fatal error report, exit 1.
struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The program ends with the given exit status (keys ran out, a signal, ...).
struct ProgramExit {
    int status;
};

// An output device failed (printer file cannot be written, pipe closed, ...).
struct DeviceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace zorp

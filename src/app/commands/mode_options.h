// The options `zorp90 passes` and `zorp90 look` share: the inputs, the
// window, the orbit model and the output form.
#pragma once
#include <CLI/CLI.hpp>

#include "app/modes.h"

namespace zorp {

// Declares them on `mode` in the group "Common options", setting `in`.
void add_mode_inputs(CLI::App& mode, ModeInputs& in);

// The value readers the modes' own options use: the whole text a number
// ("+" allowed, finite), or a UsageError naming the option and the value.
double number_value(const std::string& text, const std::string& option);

}  // namespace zorp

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

// Options more than one command declares alike: --min-elevation DEG (-90 to
// 90, with the command's own text), --threads N (1 to 1024) and --model
// classic|sgp4.
CLI::Option* add_min_elevation_option(CLI::App& cmd, double& out, const std::string& text);
CLI::Option* add_threads_option(CLI::App& cmd, int& out);
CLI::Option* add_model_option(CLI::App& cmd, ModelKind& out);

}  // namespace zorp

// The program's commands on CLI11.
//
// The interactive program is the root command (`zorp90 [options]`); every
// mode is a subcommand (`zorp90 passes ...`). Each lives in a file of its
// own, src/app/commands/<name>.cpp, and holds:
//   - a struct <Name>Options with the values its options set, bound to the
//     declarations so that `--opt=value` and `--opt value` both work;
//   - the declarations, each with a value name and a one-line text: the
//     --help text is made from them, and docs/zorp90.1 gives every option
//     under the same spelling (tests/app/man_page_test.sh checks it);
//   - a run that does the work and returns the exit status;
//   - one registration function, declared below and called in main:
//         Command add_<name>_command(CLI::App& root);
//     It adds the subcommand (root.add_subcommand("<name>", "...")) with
//     its options, and returns it with its run. The options struct lives in
//     a std::shared_ptr that the run captures.
// A bad option or value throws UsageError (or CLI11 rejects it): main
// prints "zorp90: MESSAGE (see zorp90 <name> --help)" and ends with status 2.
// Values are read by the option's own function (add_option_function) so that
// the message names the option and the value as written.
#pragma once
#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <string>

#include "app/usage_error.h"

namespace zorp {

struct Command {
    CLI::App* app = nullptr;  // the subcommand (the root for the interactive program)
    std::function<int(std::FILE* out, std::FILE* err)> run;
};

// The root: the program's name, description, help flag and help layout.
void configure_root(CLI::App& root);
// The layout every command's --help uses (root and subcommands share it).
std::shared_ptr<CLI::Formatter> help_formatter();

// The interactive program: its options on the root.
Command add_interactive_command(CLI::App& root);
// zorp90 passes, zorp90 look.
Command add_passes_command(CLI::App& root);
Command add_look_command(CLI::App& root);

}  // namespace zorp

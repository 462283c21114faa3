// The program's commands on CLI11.
//
// The interactive program is the root command (`zorp90 [options]`); every
// mode is a subcommand (`zorp90 passes ...`). Each lives in a file of its
// own, src/app/commands/<name>.cpp, and holds:
//   - a struct <Name>Options (in the file's unnamed namespace) with the
//     values its options set;
//   - the declarations, each with a value name (->type_name("FILE")) and a
//     one-line text: the --help text is made from them (help.cpp wraps it),
//     and docs/zorp90.1 must give every option, with the same name and
//     value name, under OPTIONS (tests/app/man_page_test.sh checks both
//     ways);
//   - a run that does the work and returns the exit status;
//   - one registration function, declared below:
//         Command add_<name>_command(CLI::App& root);
//     It adds the subcommand (root.add_subcommand("<name>", "one line")),
//     declares its options on it and returns it with its run; the options
//     struct lives in a std::shared_ptr that the run captures. main.cpp
//     lists it in `modes`, which puts it in the group "Modes" of --help.
// The options `passes` and `look` share (data folder, elements, --sat, the
// station, the window, --model, --format) are add_mode_inputs() in
// mode_options.h; a new mode that takes them calls it too.
//
// Values: CLI11 takes `--opt value` and `--opt=value`; an option given twice
// keeps its last value unless it is declared repeatable (a vector with
// MultiOptionPolicy::TakeAll and allow_extra_args(false): one value each
// time). A value that needs checking is read by the option's own function
// (add_option_function<std::string>), which throws UsageError with a message
// naming the option and the value as written. A UsageError thrown from a run
// is a usage error too. main prints "zorp90: MESSAGE (see zorp90 <name>
// --help)" and ends with status 2.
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
// zorp90 merge.
Command add_merge_command(CLI::App& root);
// zorp90 update.
Command add_update_command(CLI::App& root);
// zorp90 map.
Command add_map_command(CLI::App& root);
// zorp90 schedule, zorp90 station.
Command add_schedule_command(CLI::App& root);
Command add_station_command(CLI::App& root);

}  // namespace zorp

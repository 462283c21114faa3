// zorp90 passes: the passes (rise, culmination, set) of the satellites over
// the stations.
#include <memory>

#include "app/commands/command.h"
#include "app/commands/mode_options.h"
#include "app/selection.h"

namespace zorp {

namespace {

struct PassesOptions {
    ModeInputs inputs;
    PassSettings settings;
};

// The most shards a run may be one of (a shard's number is held as an int).
constexpr long long kMaxShards = 1'000'000'000;

const char* kModeStatus =
    "Exit status: 0 with results (none found too), 1 when an input cannot be read or the output cannot be "
    "written, 2 for a bad option or value, 128 + n when signal n ended the run (after its last whole row; "
    "SIGPIPE when the reader went away).";

void declare(CLI::App& cmd, PassesOptions& o) {
    add_mode_inputs(cmd, o.inputs);
    PassSettings& s = o.settings;
    cmd.add_option_function<std::string>(
           "--min-elevation",
           [&s](const std::string& v) {
               s.min_elevation = number_value(v, "--min-elevation");
               if (s.min_elevation < -90 || s.min_elevation > 90)
                   throw UsageError{"--min-elevation must lie between -90 and 90"};
           },
           "a pass is the time at or above DEG (default 0)")
        ->type_name("DEG");
    cmd.add_option_function<std::string>(
           "--threads",
           [&s](const std::string& v) {
               long long n = 0;
               if (!whole_of(v, n) || n < 1 || n > 1024) throw UsageError{"bad --threads value \"" + v + "\""};
               s.threads = int(n);
           },
           "satellites computed on N threads (default: all cores); the output is the same for any number")
        ->type_name("N");
    cmd.add_option_function<std::string>(
           "--shard",
           [&s](const std::string& v) {
               const size_t slash = v.find('/');
               long long k = 0, n = 0;
               if (slash == std::string::npos || !whole_of(v.substr(0, slash), k) ||
                   !whole_of(v.substr(slash + 1), n) || n < 1 || k < 1 || k > n || n > kMaxShards)
                   throw UsageError{"bad --shard value \"" + v + "\" (K/N with 1 <= K <= N <= " +
                                    std::to_string(kMaxShards) + ")"};
               s.shard_k = int(k);
               s.shard_n = int(n);
           },
           "only the satellites at positions K, K+N, ... (from 1; N at most 1000000000)")
        ->type_name("K/N");
}

}  // namespace

Command add_passes_command(CLI::App& root) {
    auto options = std::make_shared<PassesOptions>();
    CLI::App* cmd = root.add_subcommand("passes",
                                        "the passes of any number of satellites over any number of stations, "
                                        "as text, CSV or JSON");
    cmd->footer(kModeStatus);
    declare(*cmd, *options);
    return {cmd, [options](std::FILE* out, std::FILE* err) {
                return list_passes(options->inputs, options->settings, out, err);
            }};
}

}  // namespace zorp

// zorp90 merge: the outputs of `zorp90 passes --shard` runs joined into the
// single run's output.
#include <memory>

#include "app/commands/command.h"
#include "app/pass_merge.h"
#include "formats/output_file.h"

namespace zorp {

namespace {

struct MergeOptions {
    std::vector<std::string> files;
    // Empty means standard output. The option refuses an empty value, so the two cases cannot be
    // confused.
    std::string output;
};

// The first failure decides the status: 2 for an output that is also an input, 1 when the output
// cannot be opened, otherwise what the merge returns, raised from 0 to 1 if finishing the output
// fails.
int run(const MergeOptions& o, std::FILE* out, std::FILE* err) {
    std::FILE* target = out;
    std::string error;
    if (!o.output.empty()) {
        // Opening the output empties it: never one of the files to join.
        for (const std::string& f : o.files) {
            // Must stay ahead of open_output_file, and covers every input before anything is
            // opened.
            if (same_file(o.output, f)) {
                std::fprintf(err, "zorp90: --output %s is one of the files to join (%s); writing it would lose it (see zorp90 merge --help)\n",
                             o.output.c_str(), f.c_str());
                return 2;
            }
        }
        target = open_output_file(o.output, error);
        if (!target) {
            std::fprintf(err, "zorp90: %s\n", error.c_str());
            return 1;
        }
    }
    int status = merge_pass_outputs(o.files, target, err);
    if (target != out) {
        // The close comes first in the condition so that it also happens after a failed merge. Its
        // own error is reported only when the merge succeeded, which keeps the earlier status.
        if (!close_output_file(target, o.output, error) && status == 0) {
            std::fprintf(err, "zorp90: %s\n", error.c_str());
            status = 1;
        }
    } else if ((std::fflush(out) != 0 || std::ferror(out)) && status == 0) {
        // Buffered output may fail only when flushed, and ferror remembers a write that failed
        // during the merge. The stream is flushed but not closed, as it belongs to the caller.
        std::fprintf(err, "zorp90: the output cannot be written\n");
        status = 1;
    }
    return status;
}

}  // namespace

Command add_merge_command(CLI::App& root) {
    auto options = std::make_shared<MergeOptions>();
    CLI::App* cmd = root.add_subcommand(
        "merge", "join the CSV or JSON outputs of passes --shard runs into the single run's output");
    cmd->footer(
        "The header once, the rows in the order of one run (AOS, station, satellite, catalogue number), the rows "
        "without an AOS last; files ending in .zst are read through zstd. Exit status: 0, 1 when a file cannot be "
        "read or is not a passes output in order, 2 for a bad option.");
    cmd->add_option("FILE", options->files, "the outputs of the shards (CSV or JSON, plain or .zst)")
        ->type_name("FILE")
        ->required();
    // The callback holds a plain pointer, which stays valid as long as the returned function, with
    // its shared ownership, is kept through parsing.
    cmd->add_option_function<std::string>(
           "--output",
           [o = options.get()](const std::string& v) {
               if (v.empty()) throw UsageError{"option --output needs a file"};
               o->output = v;
           },
           "write to FILE instead of standard output (a name ending in .zst: compressed with zstd)")
        ->type_name("FILE");
    return {cmd, [options](std::FILE* out, std::FILE* err) { return run(*options, out, err); }};
}

}  // namespace zorp

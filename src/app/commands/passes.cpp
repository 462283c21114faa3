// zorp90 passes: the passes (rise, culmination, set) of the satellites over
// the stations.
#include <memory>
#include <optional>

#include "app/commands/command.h"
#include "app/commands/mode_options.h"
#include "app/pass_pictures.h"
#include "app/selection.h"

namespace zorp {

namespace {

// The option readers that declare registers keep references into this object, so it has to stay at
// one address from the declaration to the end of the parse. add_passes_command therefore puts it
// on the heap and shares it with the command's action.
struct PassesOptions {
    ModeInputs inputs;
    PassSettings settings;
    std::string plot;
    // The help text of --plot-limit states this default in words, so the two change together.
    int plot_limit = 12;
    bool local_time = false;
    bool sky = false;
    GraphicsChoice graphics = GraphicsChoice::Auto;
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
    add_min_elevation_option(cmd, s.min_elevation, "a pass is the time at or above DEG (default 0)");
    add_threads_option(cmd, s.threads);
    cmd.add_option_function<std::string>(
           "--shard",
           [&s](const std::string& v) {
               // "2/5" splits at index 1 into k = 2 and n = 5 and is taken; "5/2" fails because k
               // > n, and "25" fails for want of a slash before either substr is tried. The
               // numbers are read as long long so that one too large for an int is still compared
               // with kMaxShards before the casts below.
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
    cmd.add_option("--plot", o.plot,
                   "also draw the passes' sky plots and their timeline into FILE (.svg, .png or .pdf)")
        ->type_name("FILE");
    cmd.add_option_function<std::string>(
           "--plot-limit",
           [&o](const std::string& v) {
               long long n = 0;
               // 0 is a legal limit, as are all whole numbers up to 1000; the cast to int follows
               // the range test.
               if (!whole_of(v, n) || n < 0 || n > 1000) throw UsageError{"bad --plot-limit value \"" + v + "\""};
               o.plot_limit = int(n);
           },
           "sky plots of the first N passes only (default 12); the timeline has them all")
        ->type_name("N");
    cmd.add_flag("--local-time", o.local_time, "the pictures' times in the local time zone (TZ), not UTC");
    cmd.add_flag("--sky", o.sky, "each pass's sky plot in the terminal, its line of numbers under it");
    cmd.add_option_function<std::string>(
           "--graphics",
           [&o](const std::string& v) {
               if (!parse_graphics_choice(v, o.graphics))
                   throw UsageError{"bad --graphics value \"" + v + "\" (auto, braille, sixel or kitty)"};
           },
           "how --sky draws: auto (ask the terminal), braille, sixel or kitty")
        ->type_name("auto|braille|sixel|kitty");
}

// Runs after the parse. The pictures are set up before list_passes starts because they receive the
// passes while it works, and the plot file is written only once it has returned.
int run(PassesOptions& o, std::FILE* out, std::FILE* err) {
    if (!o.plot.empty()) {
        PlotFormat f;
        // The format found here is not used further: the call only tests the ending, so that a bad
        // name stops the run before any pass is computed.
        if (!plot_format_of(o.plot, f)) throw UsageError{"--plot " + o.plot + ": the name must end in .svg, .png or .pdf"};
    }
    // plots and sky are declared before the sink that points at them, so they are still alive for
    // as long as its pointers can be used.
    std::optional<PlotCollector> plots;
    if (!o.plot.empty()) plots.emplace(o.plot, o.plot_limit, o.local_time);
    std::optional<SkyPrinter> sky;
    std::FILE* table_out = out;
    // Starts empty and closes /dev/null on return only if it was opened, since a unique_ptr does
    // not call its deleter for a null pointer.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> null_out(nullptr, std::fclose);
    if (o.sky) {
        std::string why;
        // Text still in the buffer of out goes first, so it cannot appear after something written
        // to the terminal by another way.
        std::fflush(out);
        // The terminal is tried only when out is stdout itself. Otherwise the optional is empty
        // and why stays empty too, which is how the message below chooses its wording.
        if (const auto t = out == stdout ? open_inline_pictures(o.graphics, why) : std::nullopt) {
            sky.emplace(*t, o.local_time, out);
            // The sky plots bring their own lines of numbers to out, so the table is sent to
            // /dev/null. If that cannot be opened, table_out stays at out and the table is printed
            // as well.
            null_out.reset(std::fopen("/dev/null", "w"));
            if (null_out) table_out = null_out.get();
        } else {
            std::fprintf(err, "zorp90: --sky draws nothing: %s; the passes follow as text\n",
                         why.empty() ? "the output is not the terminal" : why.c_str());
        }
    }
    // Both pictures take the passes: the sky plots through a sink that hands
    // them on to the file's collector too.
    struct Both final : PassSink {
        // Both pointers are borrowed and either may be null, so each call tests them. The plot
        // file's collector is served first, then the terminal printer.
        PassSink* a = nullptr;
        PassSink* b = nullptr;
        void begin(UtcTime f, UtcTime t, const std::vector<std::string>& n, const std::vector<Observer>& s,
                   const std::vector<HorizonMask>& k, double m) override {
            if (a) a->begin(f, t, n, s, k, m);
            if (b) b->begin(f, t, n, s, k, m);
        }
        void pass(const Propagator& model, const ElementSet& sat, const Pass& p,
                  const std::vector<std::string>& fields) override {
            if (a) a->pass(model, sat, p, fields);
            if (b) b->pass(model, sat, p, fields);
        }
    } both;
    both.a = plots ? &*plots : nullptr;
    both.b = sky ? &*sky : nullptr;
    // A copy, because the sink set next is a local object: its address must not stay behind in the
    // options, which outlive this call.
    PassSettings s = o.settings;
    if (both.a || both.b) s.sink = &both;
    const int status = list_passes(o.inputs, s, table_out, err);
    // The file is drawn only from a complete list. With a status other than 0 nothing is written
    // and that status is returned; a failed write turns a 0 into 1.
    if (status == 0 && plots && !plots->write(err)) return 1;
    return status;
}

}  // namespace

// The readers made by declare hold plain references, which do not keep the options alive. The
// action's copy of the shared_ptr does, so the returned Command must be kept until the parse is
// over.
Command add_passes_command(CLI::App& root) {
    auto options = std::make_shared<PassesOptions>();
    CLI::App* cmd = root.add_subcommand("passes",
                                        "the passes of any number of satellites over any number of stations, "
                                        "as text, CSV or JSON");
    cmd->footer(kModeStatus);
    declare(*cmd, *options);
    return {cmd, [options](std::FILE* out, std::FILE* err) {
                return run(*options, out, err);
            }};
}

}  // namespace zorp

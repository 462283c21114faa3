// zorp90 update: current element sets and transmitter lists fetched into the
// data folder (app/update.h does the work).
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <memory>

#include "app/commands/command.h"
#include "app/data_folder.h"
#include "app/update.h"
#include "formats/sources.h"

namespace zorp {

namespace {

// data_dir is only what -C gave. run settles the real folder from it and puts that into
// update.data_dir, the field that run_update reads.
struct UpdateCommandOptions {
    std::string data_dir;
    UpdateOptions update;
};

// A size as --max-size takes it: bytes, or with K, M or G (powers of 1024).
long long size_value(const std::string& text) {
    long long n = 0;
    // from_chars takes the leading digits and stops at the first other character, so "64M" gives n
    // = 64 and leaves "M". Leading spaces and a "+" are not skipped and count as errors.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    const std::string_view rest(r.ptr, size_t(text.data() + text.size() - r.ptr));
    // 0 marks a suffix that is not known. It is tested before the division below, which would
    // otherwise divide by zero.
    long long unit = 0;
    if (rest.empty()) unit = 1;
    else if (rest == "K" || rest == "k") unit = 1LL << 10;
    else if (rest == "M" || rest == "m") unit = 1LL << 20;
    else if (rest == "G" || rest == "g") unit = 1LL << 30;
    // The largest size is 2^40 bytes. Dividing that limit by the unit, instead of multiplying n,
    // keeps the test free of overflow: for G the quotient is 1024, so "1024G" passes and "1025G"
    // does not. "64M" goes on to give 67108864.
    if (r.ec != std::errc() || n <= 0 || unit == 0 || n > (1LL << 40) / unit)
        throw UsageError{"bad --max-size value \"" + text + "\" (bytes, or a number with K, M or G)"};
    return n * unit;
}

long seconds_value(const std::string& text, const std::string& option) {
    long n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    // The end pointer must reach the end of the text, so "10s" and "1.5" are refused, not cut to
    // 10 and 1. The upper bound is one day.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 1 || n > 86400)
        throw UsageError{"bad " + option + " value \"" + text + "\" (whole seconds, 1 to 86400)"};
    return n;
}

void declare(CLI::App& cmd, UpdateCommandOptions& o) {
    // The readers below capture this reference, which points into o, so o must outlive the parse
    // and not only this function.
    FetchLimits& limits = o.update.limits;
    cmd.add_option("-C", o.data_dir, "the data folder (default as for the program)")->type_name("DIR");
    cmd.add_option("url", o.update.urls, "fetch these (http, https, file) instead of the sources of ZORP.SRC")
        ->type_name("URL");
    // One or more values may follow a single --watch, with no upper count. It goes on taking words
    // until the next option, so a URL belongs before it.
    cmd.add_option("--watch", o.update.watch,
                   "choose ZORP.TLE's satellites (at most 17) from the catalogue, by the rules of --sat")
        ->type_name("SEL")
        ->expected(1, -1);
    cmd.add_option_function<std::string>(
           "--connect-timeout",
           [&limits](const std::string& v) { limits.connect_timeout_s = seconds_value(v, "--connect-timeout"); },
           "seconds to wait for a connection (default 10)")
        ->type_name("S");
    cmd.add_option_function<std::string>(
           "--timeout", [&limits](const std::string& v) { limits.timeout_s = seconds_value(v, "--timeout"); },
           "seconds a whole transfer may take (default 120)")
        ->type_name("S");
    cmd.add_option_function<std::string>(
           "--max-size", [&limits](const std::string& v) { limits.max_bytes = size_value(v); },
           "the largest body taken, in bytes or with K, M or G (default 64M)")
        ->type_name("SIZE");
    cmd.add_option("--cacert", limits.cacert, "trust the certificates of this PEM file instead of the system's")
        ->type_name("FILE");
}

// Bad values are found before the data folder is chosen, because choosing it may create it. A
// usage error thus leaves the disk as it was.
int run(UpdateCommandOptions& o, std::FILE* out, std::FILE* err) {
    for (const std::string& url : o.update.urls)
        if (!is_source_url(url)) throw UsageError{"\"" + url + "\" is not an http, https or file URL"};
    // Tested once here, so that an unreadable file is a usage error and not a failure of each
    // https source in turn.
    if (!o.update.limits.cacert.empty() && ::access(o.update.limits.cacert.c_str(), R_OK) != 0)
        throw UsageError{"--cacert " + o.update.limits.cacert + ": cannot be read"};
    // The progress line is redrawn in place, which suits a terminal but would fill a log. Without
    // this assignment fetch_url installs no progress callback, provided that progress was null
    // before.
    if (err == stderr && ::isatty(STDERR_FILENO)) o.update.limits.progress = stderr;
    // getenv returns null for a variable that is not set. It is turned into "" below, which
    // choose_data_folder treats as not given.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const DataFolder folder = choose_data_folder({o.data_dir, xdg ? xdg : "", home ? home : "", bundled_sample_dir()});
    if (!folder.error.empty()) {
        std::fprintf(err, "zorp90: %s\n", folder.error.c_str());
        return 1;
    }
    // A notice is no failure: it tells of a folder made just now, and the update goes on in it.
    if (!folder.notice.empty()) std::fprintf(err, "zorp90: %s\n", folder.notice.c_str());
    o.update.data_dir = folder.dir;
    try {
        return run_update(o.update, out, err);
    } catch (const std::exception& e) {  // out of memory, say: the files are whole either way
        std::fprintf(err, "zorp90: the update stopped: %s\n", e.what());
        return 1;
    }
}

}  // namespace

// Works like the other commands: the action shares ownership of the options, so they are there
// both for the readers during the parse and for run after it.
Command add_update_command(CLI::App& root) {
    auto options = std::make_shared<UpdateCommandOptions>();
    CLI::App* cmd = root.add_subcommand(
        "update", "fetch current element sets and transmitter lists into the data folder (see ZORP.SRC)");
    cmd->footer(
        "Exit status: 0 when every source was fetched or not modified, 1 when any failed (the others are still "
        "used) or a file cannot be written, 2 for a bad option or a --watch that names nothing or more than 17.");
    declare(*cmd, *options);
    return {cmd, [options](std::FILE* out, std::FILE* err) { return run(*options, out, err); }};
}

}  // namespace zorp

/*
 * Turns the words after `update` into UpdateOptions and hands them to run_update, whose status it
 * returns. A usage error ends with 2 and a data folder that cannot be chosen with 1, both before
 * run_update is called. The size limit is read as text and converted after parsing, since it may
 * carry a suffix.
 */
#include "app/update_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdlib>

#include "app/data_folder.h"
#include "app/update.h"

namespace zorp {

bool parse_size(const std::string& text, long long& bytes) {
    long long n = 0;
    // from_chars takes no leading blank or plus sign and reports overflow through ec; r.ptr is
    // left at the suffix.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (r.ec != std::errc() || n <= 0) return false;
    const std::string_view rest(r.ptr, size_t(text.data() + text.size() - r.ptr));
    long long unit = 1;
    if (rest == "K" || rest == "k") unit = 1LL << 10;
    else if (rest == "M" || rest == "m") unit = 1LL << 20;
    else if (rest == "G" || rest == "g") unit = 1LL << 30;
    else if (!rest.empty()) return false;
    // Dividing the 1 TiB cap by the unit first keeps n * unit from overflowing: with G, 1024
    // passes and 1025 is refused. bytes is written only on success.
    if (n > (1LL << 40) / unit) return false;
    bytes = n * unit;
    return true;
}

int update_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    CLI::App app{"Fetch current element sets and transmitter lists into the data folder.", "zorp90 update"};
    UpdateOptions o;
    std::string data_dir, max_size = "64M";
    app.add_option("-C", data_dir, "the data folder (default as for the program)")->type_name("DIR");
    app.add_option("urls", o.urls, "fetch these instead of the sources of ZORP.SRC")->type_name("URL");
    // Takes each word up to the next option, so URLs have to come before it.
    app.add_option("--watch", o.watch, "choose ZORP.TLE's satellites (at most 17) from the catalogue")
        ->type_name("SEL")
        ->expected(1, -1);
    app.add_option("--connect-timeout", o.limits.connect_timeout_s, "seconds to connect (default 10)")
        ->type_name("S")
        ->check(CLI::Range(1L, 3600L));
    app.add_option("--timeout", o.limits.timeout_s, "seconds for a whole transfer (default 120)")
        ->type_name("S")
        ->check(CLI::Range(1L, 86400L));
    app.add_option("--max-size", max_size, "the largest body, in bytes or with K, M, G (default 64M)")
        ->type_name("SIZE");
    app.add_option("--cacert", o.limits.cacert, "certificates to trust instead of the system's (PEM)")
        ->type_name("FILE")
        ->check(CLI::ExistingFile);
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // CLI11 takes a vector's arguments from its back, so they go in reversed. CallForHelp derives
    // from ParseError and must be caught first.
    std::reverse(rest.begin(), rest.end());
    try {
        app.parse(rest);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), out);
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(err, "zorp90: %s\nsee zorp90 update --help\n", e.what());
        return 2;
    }
    if (!parse_size(max_size, o.limits.max_bytes)) {
        std::fprintf(err, "zorp90: bad --max-size value \"%s\"\nsee zorp90 update --help\n", max_size.c_str());
        return 2;
    }
    // Progress is shown only when err is the real stderr and a terminal, so a caller's own stream
    // gets none.
    if (::isatty(STDERR_FILENO) && err == stderr) o.limits.progress = stderr;
    // getenv may give null, which a std::string cannot be built from; unset becomes "".
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const DataFolder folder = choose_data_folder({data_dir, xdg ? xdg : "", home ? home : "", bundled_sample_dir()});
    if (!folder.error.empty()) {
        std::fprintf(err, "zorp90: %s\n", folder.error.c_str());
        return 1;
    }
    if (!folder.notice.empty()) std::fprintf(err, "zorp90: %s\n", folder.notice.c_str());
    o.data_dir = folder.dir;
    return run_update(o, out, err);
}

}  // namespace zorp

// The command-line modes on arbitrary options and an arbitrary stations
// file: the status is 0, 1 or 2, and an output is read back in its own
// format (CSV by the CSV reader, JSON by the JSON library, the text table's
// header, rule and clean lines).
//
// The input: its first byte chooses passes or look, its first line holds the
// options (split at blanks), the rest is the stations file. The sample
// elements are always given; options that would name other files are left
// out, and windows, steps and thread counts are bounded so that a run stays
// short.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/commands/command.h"
#include "app/modes.h"
#include "formats/csv.h"

namespace {

using namespace zorp;

std::string value_part(const std::string& token, size_t eq) { return eq == std::string::npos ? "" : token.substr(eq + 1); }

// The options with file names left out and the run's size bounded.
std::vector<std::string> bounded(const std::vector<std::string>& tokens, bool& has_place) {
    std::vector<std::string> out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        const size_t eq = t.find('=');
        const std::string name = t.substr(0, eq);
        const bool joined = eq != std::string::npos;
        const bool has_next = i + 1 < tokens.size();
        const std::string value = joined ? value_part(t, eq) : has_next ? tokens[i + 1] : "";
        const auto replace = [&](const std::string& new_name, const std::string& new_value) {
            out.push_back(new_name + "=" + new_value);
            if (!joined && has_next) ++i;
        };
        if (t.rfind("-C", 0) == 0 || name == "--elements" || name == "--station" || name == "--stations") {
            if ((t == "-C" || t == name) && !joined && has_next) ++i;  // its value goes with it
            continue;
        }
        double v = 0;
        if (name == "--days") {
            if (mode_number(value, v) && v > 0.25) replace("--days", "0.25"); else out.push_back(t);
        } else if (name == "--hours") {
            if (mode_number(value, v) && v > 6) replace("--hours", "6"); else out.push_back(t);
        } else if (name == "--to") {
            replace("--hours", "6");
        } else if (name == "--step") {
            if (mode_number(value, v) && v < 900) replace("--step", "900"); else out.push_back(t);
        } else if (name == "--threads") {
            replace("--threads", "2");
        } else {
            if (name == "--at") has_place = true;
            out.push_back(t);
        }
    }
    return out;
}

void check_output(const std::string& out) {
    if (out.empty()) return;
    if (out[0] == '[') {
        const nlohmann::json j = nlohmann::json::parse(out);  // throws (a finding) when not valid
        if (!j.is_array()) __builtin_trap();
        for (const nlohmann::json& row : j)
            if (!row.is_object() || (row.size() != 12 && row.size() != 20)) __builtin_trap();  // a pass, a look row
        return;
    }
    if (out.rfind("station,satellite,norad_id,", 0) == 0) {
        const std::vector<CsvRecord> recs = csv_records(out);
        const size_t n = recs[0].fields.size();
        for (const CsvRecord& r : recs)
            if (!r.fault.empty() || r.fields.size() != n) __builtin_trap();
        return;
    }
    // The text table: a header, a rule, no control characters.
    const size_t first = out.find('\n');
    if (out.rfind("station  ", 0) != 0 || first == std::string::npos) __builtin_trap();
    const size_t second = out.find('\n', first + 1);
    if (second == std::string::npos) __builtin_trap();
    if (out.substr(first + 1, second - first - 1).find_first_not_of("- ") != std::string::npos) __builtin_trap();
    for (char c : out)
        if (((unsigned char)c < 0x20 && c != '\n') || c == 0x7f) __builtin_trap();
    if (out.back() != '\n') __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool look = data[0] & 1;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t eol = input.find('\n');
    const std::string options = input.substr(0, eol);
    std::string stations = eol == std::string::npos ? "" : input.substr(eol + 1);
    // At most 20 stations' lines.
    size_t lines = 0, cut = 0;
    while (cut < stations.size() && lines < 21)
        if (stations[cut++] == '\n') ++lines;
    stations.resize(cut);

    std::vector<std::string> tokens;
    for (size_t i = 0; i < options.size();) {
        const size_t blank = options.find(' ', i);
        const std::string t = options.substr(i, blank == std::string::npos ? std::string::npos : blank - i);
        if (!t.empty()) tokens.push_back(t);
        if (blank == std::string::npos) break;
        i = blank + 1;
    }
    bool has_place = false;
    std::vector<std::string> args = {"zorp90", look ? "look" : "passes", "--from", "2018-01-21T00:00:00Z"};
    for (const std::string& t : bounded(tokens, has_place)) args.push_back(t);
    args.push_back("--elements");
    args.push_back(std::string(ZORP_SOURCE_DIR) + "/sample/ZORP.TLE");
    static const std::string path = "/tmp/fuzz_modes_" + std::to_string(getpid()) + ".csv";
    if (!has_place) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(stations.data(), 1, stations.size(), f);
        std::fclose(f);
        args.push_back("--stations");
        args.push_back(path);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());

    static std::FILE* err = std::fopen("/dev/null", "w");
    char* buf = nullptr;
    size_t len = 0;
    std::FILE* out = open_memstream(&buf, &len);
    int status = 0;
    {
        CLI::App root;
        configure_root(root);
        [[maybe_unused]] const Command interactive = add_interactive_command(root);  // its options live as long as the parse
        const std::vector<Command> modes = {add_passes_command(root), add_look_command(root)};
        try {
            root.parse(int(argv.size()), argv.data());
            status = modes[look ? 1 : 0].run(out, err);
        } catch (const CLI::CallForHelp&) {
            status = 0;
        } catch (const CLI::ParseError&) {
            status = 2;
        } catch (const UsageError&) {
            status = 2;
        }
    }
    std::fclose(out);
    const std::string text(buf, len);
    std::free(buf);
    if (status != 0 && status != 1 && status != 2) __builtin_trap();
    if (status == 0) check_output(text);
    return 0;
}

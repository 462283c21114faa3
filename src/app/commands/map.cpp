// zorp90 map: a live world map of the chosen satellites.
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "app/commands/command.h"
#include "app/data_folder.h"
#include "app/selection.h"
#include "app/world_map_view.h"
#include "core/text.h"
#include "formats/data_files.h"
#include "formats/catalogue_file.h"
#include "formats/element_reader.h"
#include "formats/errors.h"
#include "formats/station_file.h"

namespace zorp {

namespace {

struct MapOptions {
    std::string data_dir;
    std::vector<std::string> elements, sats;
    std::string station_file;
    // Stays Auto unless --graphics is given.
    GraphicsChoice graphics = GraphicsChoice::Auto;
};

void declare(CLI::App& cmd, MapOptions& o) {
    cmd.add_option("-C", o.data_dir, "the data folder (default as for the interactive program)")->type_name("DIR");
    // The last two settings work together: each --elements takes exactly one value, and repeated
    // ones add up. Without allow_extra_args(false), a vector option would also swallow the plain
    // words that follow its first value.
    cmd.add_option("--elements", o.elements,
                   "element sets: three-line, two-line, OMM JSON, CSV or XML (repeatable; default: with --sat the "
                   "data folder's catalogue when there is one, else its ZORP.TLE)")
        ->type_name("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    cmd.add_option("--sat", o.sats,
                   "a catalogue number, a name or a designation, whole or a unique beginning (repeatable; default "
                   "every set of the element files)")
        ->type_name("SEL")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    cmd.add_option("--station", o.station_file, "a station file (default ZORPGRND.DAT of the data folder)")
        ->type_name("FILE");
    cmd.add_option_function<std::string>(
           "--graphics",
           [&o](const std::string& v) {
               if (!parse_graphics_choice(v, o.graphics))
                   throw UsageError{"bad --graphics value \"" + v + "\" (auto, braille, sixel or kitty)"};
           },
           "how the map is drawn: auto (ask the terminal), braille, sixel or kitty")
        ->type_name("auto|braille|sixel|kitty");
}

// An input failure whose message is already complete. It is thrown from anywhere below run, which
// prints it after the program's name and returns 1.
struct Failed {
    std::string message;
};

// Turns a failed read into an exception, so callers can use the text directly within an
// expression. The map file is read without it, because its absence does not end the command.
std::string read_or_fail(const std::string& path) {
    std::string text;
    const FileReadError e = read_whole_file(path, text);
    if (e.result != ReadResult::Ok) throw Failed{read_error_text(e, path)};
    return text;
}

// Gathers the folder, element sets, selection, station and coast map in that order, then hands
// them to the live view. Failed and FatalError become a message and status 1. A UsageError has no
// handler of its own here, since it stands for a bad option and not for an unreadable input.
int run(const MapOptions& o, std::FILE* err) {
    try {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        // getenv gives null for an unset variable, and a string must not be built from null. An
        // unset variable and an empty one therefore look the same to choose_data_folder.
        const DataFolder folder = choose_data_folder({o.data_dir, xdg ? xdg : "", home ? home : "", bundled_sample_dir()});
        if (!folder.error.empty()) throw Failed{folder.error};
        if (!folder.notice.empty()) std::fprintf(err, "zorp90: %s\n", folder.notice.c_str());
        const DataPaths paths{folder.dir, ""};
        std::vector<std::string> files = o.elements;
        if (files.empty()) {
            // The satellites chosen by --sat from the catalogue that
            // `zorp90 update` keeps; without --sat those of ZORP.TLE.
            // (As the modes choose theirs: the catalogue when it is there.)
            const std::string catalogue = data_path(paths, kCatalogueFile);
            struct stat st {};
            // Without --sat the catalogue is not even looked for. The test asks only whether the
            // name exists: a catalogue that is there but cannot be read is still chosen, and then
            // fails in read_or_fail instead of falling back to the other file.
            const bool have_catalogue = !o.sats.empty() && ::stat(catalogue.c_str(), &st) == 0;
            files.push_back(have_catalogue ? catalogue : data_path(paths, kElementFile));
        }
        std::vector<ElementSet> sets;
        for (const std::string& f : files) {
            ElementFileResult r = read_element_text(read_or_fail(f), f);
            // Errors alone do not refuse a file: one with ten sets and two errors adds its ten
            // sets. It fails when its format is unknown, or when it has errors and no set at all.
            if (r.format == ElementFormat::Unknown || (r.sets.empty() && !r.errors.empty()))
                throw Failed{r.errors.empty() ? f + ": no element sets" : r.errors.front().text()};
            for (ElementSet& s : r.sets) sets.push_back(std::move(s));
        }
        std::vector<size_t> chosen;
        std::string error;
        // The chosen values are indexes into the joined list of all files, so sets must not be
        // reordered or shortened between here and the loop that makes the propagators.
        if (!select_satellites(sets, o.sats, chosen, error)) throw UsageError{"--sat " + error};
        const std::string station_path = o.station_file.empty() ? data_path(paths, kStationFile) : o.station_file;
        Station st;
        std::string warnings;
        try {
            parse_station_text(st, read_or_fail(station_path), station_path, warnings);
        } catch (const FatalError& e) {
            throw Failed{e.what()};
        }
        const Observer site = make_observer(st);
        std::string map_bytes;
        const FileReadError me = read_whole_file(data_path(paths, kMapFile), map_bytes);
        // The coasts are optional. The data folder's map is tried first, then the bundled one, and
        // only when neither can be read is there a message, which gives the first failure. The
        // view is built in either case.
        if (me.result != ReadResult::Ok) {
            const std::string bundled = bundled_sample_dir();
            if (bundled.empty() || read_whole_file(data_path(DataPaths{bundled, ""}, kMapFile), map_bytes).result !=
                                       ReadResult::Ok)
                std::fprintf(err, "zorp90: %s; the map has no coasts\n",
                             read_error_text(me, data_path(paths, kMapFile)).c_str());
        }
        std::vector<WorldMapView::Satellite> sats;
        for (size_t i : chosen) sats.push_back({trim(sets[i].name), make_propagator(ModelKind::Sgp4, sets[i])});
        // The satellites and the map bytes are moved into the call, so neither variable may be
        // used after this line.
        WorldMapView view(std::move(sats), std::move(map_bytes),
                          {site.where.latitude_deg, site.where.longitude_deg}, trim(st.station_id));
        // A normal return counts as success. An ending with another status arrives as a
        // ProgramExit and is passed on below without a message.
        run_live_picture(TerminalOptions{o.graphics}, view);
        return 0;
    } catch (const Failed& e) {
        std::fprintf(err, "zorp90: %s\n", e.message.c_str());
        return 1;
    } catch (const FatalError& e) {
        std::fprintf(err, "zorp90: %s\n", e.what());
        return 1;
    } catch (const ProgramExit& e) {
        return e.status;
    }
}

}  // namespace

Command add_map_command(CLI::App& root) {
    // Held by the returned function, because the callbacks set up in declare write into this
    // object when the command line is parsed, after this function has returned.
    auto options = std::make_shared<MapOptions>();
    CLI::App* cmd = root.add_subcommand("map", "a live world map of any number of satellites");
    cmd->footer(
        "Keys: the arrows choose the satellite whose footprint and track show, typed letters choose one by its "
        "name, Escape or q ends. Exit status: 0 at the end, 1 when an input cannot be read or there is no "
        "terminal, 2 for a bad option or value, 128 + the signal's number after a signal.");
    declare(*cmd, *options);
    return {cmd, [options](std::FILE*, std::FILE* err) { return run(*options, err); }};
}

}  // namespace zorp

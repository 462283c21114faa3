// The modes' own readers of their inputs, for the commands built on them
// (the pass plan, the station): the data folder, the element sets, the
// stations and the window, read and checked as `passes` reads them.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "app/modes.h"
#include "core/elements.h"
#include "core/horizon_mask.h"
#include "core/observe.h"
#include "core/propagator.h"
#include "core/time.h"

namespace zorp {

// An input that cannot be read (exit status 1); the message names the file.
struct ModeInputError {
    std::string message;
};

struct NamedSite {
    std::string name;
    Observer observer;
    HorizonMask mask;  // none when empty
};

// The data folder as -C, $XDG_DATA_HOME and $HOME choose it (a notice on err).
std::string mode_data_folder(const ModeInputs& in, std::FILE* err);
// The element sets of --elements (default ZORP.TLE of the data folder);
// warnings and faults of the files on err.
std::vector<ElementSet> mode_elements(const ModeInputs& in, const std::string& data_dir, std::FILE* err);
// The stations of --at, --stations or --station (default ZORPGRND.DAT).
std::vector<NamedSite> mode_stations(const ModeInputs& in, const std::string& data_dir);
// --from and --to (or --hours, --days; 24 hours by default); UsageError for
// a bad or reversed window.
void mode_window(const ModeInputs& in, UtcTime& from, UtcTime& to);
// An ISO 8601 UTC time or "now", UsageError naming the option otherwise.
UtcTime mode_time(const std::string& text, const char* option);
// The system clock (UTC).
UtcTime system_utc();

}  // namespace zorp

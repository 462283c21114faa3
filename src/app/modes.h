// The command-line modes: `zorp90 passes` (the passes of any number of
// satellites over any number of stations) and `zorp90 look` (where the
// satellites are seen at one time or over a span), as text, CSV or JSON.
// Their command lines are in app/commands/passes.cpp and look.cpp.
#pragma once
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/usage_error.h"
#include "core/passes.h"
#include "core/propagator.h"

namespace zorp {

enum class Format { Text, Csv, Json };

// What both modes take: the inputs, the window, the orbit model and the
// output form, as the options gave them (times as written, "now" included).
struct ModeInputs {
    std::string data_dir;
    std::vector<std::string> elements;
    std::vector<std::string> sats;
    std::string station_file, stations_file, at;
    std::string mask_file;  // the horizon mask of --station or --at
    std::string output_file;  // "" for standard output; ".zst" compressed
    std::string from = "now", to;
    std::optional<double> hours, days;
    bool from_given = false, to_given = false;
    ModelKind model = ModelKind::Sgp4;
    Format format = Format::Text;
    // --max-age: sets older at the window's start are left out (without it
    // they are only counted in a warning, older than 14 days).
    std::optional<double> max_age_days;
};

// Takes the passes as they are written, in the output's order (the pictures
// of passes draw from it). Called on the writing thread only.
class PassSink {
public:
    virtual ~PassSink() = default;
    // Before the first pass: the window and the stations (names and places).
    virtual void begin(UtcTime from, UtcTime to, const std::vector<std::string>& station_names,
                       const std::vector<Observer>& stations, const std::vector<HorizonMask>& masks,
                       double min_elevation_deg) = 0;
    // Each pass with an AOS, its model (valid during the call only) and its
    // output row's fields.
    virtual void pass(const Propagator& model, const ElementSet& sat, const Pass& p,
                      const std::vector<std::string>& fields) = 0;
};

struct PassSettings {
    double min_elevation = 0;
    int threads = 0;  // 0: all cores
    int shard_k = 1, shard_n = 1;
    PassSink* sink = nullptr;  // also given the passes, when set
};

struct LookSettings {
    std::string time = "now";
    bool time_given = false;
    std::optional<double> step;
    std::optional<double> freq_mhz;
};

// A decimal number as the modes read it: an optional sign, no blanks, finite.
bool mode_number(const std::string& text, double& out);

// The modes; each returns the exit status (0 with results, none found too;
// 1 when an input cannot be read or the output cannot be written, with the
// message on err) and throws UsageError for options that do not go together
// or name what is not there.
int list_passes(const ModeInputs& in, const PassSettings& s, std::FILE* out, std::FILE* err);
int list_looks(const ModeInputs& in, const LookSettings& s, std::FILE* out, std::FILE* err);

}  // namespace zorp

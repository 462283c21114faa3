// zorp90 schedule: which antenna of a station (or of a network of stations)
// takes which pass of the satellites a priorities file asks for, and the
// plan written as text, CSV, JSON or an iCalendar file.
//
// The candidates are the passes of the prioritised satellites at each
// antenna above the larger of --min-elevation and the satellite's own
// minimum, above the antenna's horizon mask; a pass is worth priority x its minutes up (or, with --value
// elevation, priority x its highest elevation in degrees). Between two
// passes of an antenna the rotator must have time to turn from where the
// first one ends to where the next one starts, on its limits and the way the
// link follows a pass (link/pointing.h), at its axis rates: the slower axis
// decides.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "link/link_options.h"
#include "link/pointing.h"
#include "app/mode_inputs.h"
#include "app/plan_solver.h"
#include "formats/priorities.h"

namespace zorp {

// One antenna: a station with its rotator's rates and travel.
struct Antenna {
    std::string name;
    Observer observer;
    HorizonMask mask;  // none when empty
    double slew_az_deg_s = 6, slew_el_deg_s = 6;
    link::RotatorLimits limits;
};

// The antennas of --stations (CSV with the header name,latitude,longitude,
// altitude_m and optionally the columns mask (a mask file, from the CSV's
// folder), slew_az_deg_s, slew_el_deg_s and rotator_limits,
// AZMIN:AZMAX:ELMAX, in any order after the first four),
// or the one station of --at or --station.
std::vector<Antenna> read_antennas(const ModeInputs& in, const std::string& data_dir);
// The same from a CSV text; throws ModeInputError naming file and line.
std::vector<Antenna> antennas_from_csv(const std::string& text, const std::string& file_name);

enum class PlanValue { Minutes, Elevation };
enum class ScheduleFormat { Text, Csv, Json, Ics };

struct ScheduleSettings {
    std::string priorities_file;
    bool once = false;
    PlanValue value = PlanValue::Minutes;
    ScheduleFormat format = ScheduleFormat::Text;
    double min_elevation = 0;
    int threads = 0;  // 0: all cores
    size_t exact_limit = kExactPlanLimit;
    std::string plot;      // --plot FILE: the plan's timeline (.svg, .png, .pdf)
    bool local_time = false;
};

// A taken pass.
struct PlannedPass {
    int antenna = 0;
    std::string station, satellite;
    int norad_id = 0;
    UtcTime aos, los;
    double max_elevation = 0;
    double aos_azimuth = 0, los_azimuth = 0;
    std::string transmitter;
    double priority = 0, value = 0;
};

struct Schedule {
    std::vector<PlannedPass> passes;  // by AOS, then station
    PlanOutcome outcome;
    size_t candidates = 0;
};

// A pass to consider: its place in the plan problem and what it shows.
struct ScheduleCandidate {
    PlannedPass pass;
    link::AzEl start, end;  // where the rotator starts and ends it (its own plan)
    std::vector<link::PassSample> track;
};

// The candidates at the antennas (one pass engine run per satellite, on
// `threads` threads), satellites left out reported on err.
std::vector<ScheduleCandidate> schedule_candidates(const std::vector<ElementSet>& sets,
                                                   const std::vector<PriorityEntry>& priorities,
                                                   const std::vector<Antenna>& antennas, UtcTime from, UtcTime to,
                                                   const ScheduleSettings& s, ModelKind model, std::FILE* err);

// Seconds the antenna turns from the end of pass a to the start of pass b.
double slew_seconds(const Antenna& antenna, const ScheduleCandidate& a, const ScheduleCandidate& b);

// The plan among the candidates (the gap to the bound on err for a greedy plan).
Schedule plan_schedule(const std::vector<ScheduleCandidate>& candidates, const std::vector<Antenna>& antennas,
                       const ScheduleSettings& s, std::FILE* err);

// The plan in the format asked for; `stamp` is when it was made.
std::string schedule_text(const Schedule& plan, ScheduleFormat format, UtcTime stamp);

// The command: exit status 0, 1 for an input that cannot be read (message on
// err); UsageError for options that do not go together.
int run_schedule(const ModeInputs& in, const ScheduleSettings& s, std::FILE* out, std::FILE* err);

}  // namespace zorp

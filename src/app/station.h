// zorp90 station: an unattended ground station working a pass plan.
//
// It runs without a terminal. Before each planned pass it turns the rotator
// to where the pass rises, early enough for its axis rates; it follows the
// pass with the rotator and keeps the radio on the pass's downlink (and the
// --uplink) with the Doppler shift, through the hamlib link (HamlibLink);
// after the set it parks (--park) or goes on to the next pass's rise point.
// A daemon that is down or restarts is retried by the link; a plan line
// whose satellite is not among the element sets, or whose elements fail
// during the pass, is skipped with a log line.
//
// What it does is said as one JSON object a line, on standard output and
// appended to ZORP.LOG in the data folder: every line has "time_utc" (the
// station's clock) and "event", one of
//   start, plan_loaded, plan_failed, pass_skipped, turning, pass_start,
//   pass_end, daemon_lost, daemon_back, link, plan_done, stop.
// ZORP.STATUS in the data folder (JSON) is written anew about once a second
// of real time, atomically (a fresh temporary file, flushed to the disk,
// renamed over the old one): the clock, what is followed, the position
// commanded and read back, the frequencies and the next pass.
//
// One station a data folder: ZORP.LOCK holds the running station's PID
// under an exclusive lock; a lock left by a station that is gone is taken
// over. SIGTERM and SIGINT park the rotator (with --park), close the links,
// write the last log line and end with 128 + the signal's number.
#pragma once
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "link/hamlib_link.h"
#include "app/schedule.h"
#include "core/transmitter.h"

namespace zorp {

inline constexpr const char* kStationLog = "ZORP.LOG";
inline constexpr const char* kStationStatus = "ZORP.STATUS";
inline constexpr const char* kStationLock = "ZORP.LOCK";
inline constexpr const char* kStationPriorities = "ZORP.PRI";

struct StationSettings {
    ModeInputs inputs;          // data folder, elements, station(s), model
    std::string antenna;        // which station of --stations (default: the only one)
    std::string plan;           // a schedule's CSV or JSON, or "auto"
    std::string priorities;     // for --plan auto (default ZORP.PRI of the data folder)
    double min_elevation = 0;   // for --plan auto
    std::optional<std::string> clock;  // the station's clock starts here (ISO 8601), default now
    double clock_rate = 1;      // seconds of the station's clock a real second
    bool status = false;        // print ZORP.STATUS and end
    // The link.
    std::optional<link::Endpoint> rotator, radio;
    std::optional<link::RotatorLimits> limits;  // default: the stations file's or 0:360:90
    std::optional<double> slew_az, slew_el;    // default: the stations file's or 6 and 6
    double threshold_deg = 2;
    std::optional<link::AzEl> park;
    int64_t downlink_hz = 0, uplink_hz = 0;
};

// One line of a plan to carry out.
struct StationPass {
    std::string station, satellite, transmitter;
    int norad_id = 0;
    UtcTime aos, los;
    int line = 0;  // in the plan file (0: planned here)
};

// A schedule's CSV (header station,satellite,norad_id,aos_utc,los_utc,...)
// or JSON (an array of objects with those keys); throws ModeInputError
// naming the file and the line or entry at fault.
std::vector<StationPass> read_station_plan(const std::string& text, const std::string& file_name);

// The transmitter field of a plan line: "DOWN_MHZ[/UP_MHZ]" (145.800,
// 436.795/145.850), or a linear transponder's passbands
// "DOWNLOW-DOWNHIGH/UPLOW-UPHIGH", with " inverting" after them for an
// inverting one (435.800-435.900/145.900-146.000 inverting); false when it
// is neither.
bool pass_transmitter(const std::string& text, Transmitter& out);

// A transmitter field read as frequencies: "DOWN_MHZ" or "DOWN_MHZ/UP_MHZ"
// (145.800, 435.300/145.950); false when it is not one.
bool transmitter_frequencies(const std::string& text, int64_t& down_hz, int64_t& up_hz);

// The status file, readably ("following ISS (ZARYA) until 10:12:00 ..."),
// or a message why it cannot be read. Returns the exit status.
int print_station_status(const std::string& data_dir, std::FILE* out, std::FILE* err);

// The station; returns the exit status (0 when a plan file is done, 1 when
// it cannot start, 128 + n after signal n).
int run_station(const StationSettings& s, std::FILE* out, std::FILE* err);

}  // namespace zorp

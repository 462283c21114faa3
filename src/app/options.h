// The command line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/link_options.h"
#include "core/propagator.h"
#include "frontends/terminal.h"
#include "pc/pc.h"

namespace zorp {

struct Options {
    std::string data_dir;
    std::string keys_file;
    bool scripted = false;
    std::string screen_file;
    bool clock_given = false;
    LocalTime clock{};
    int clock_step = 0;
    bool clock_step_given = false;
    std::string printer;
    ModelKind model = ModelKind::Classic;
    GraphicsChoice graphics = GraphicsChoice::Auto;
    bool help = false;
    bool version = false;
    // The rotator and radio of real-time tracking.
    std::optional<link::Endpoint> rotator, radio;
    std::string track;  // --track SEL, as given
    std::optional<link::RotatorLimits> rotator_limits;  // none: the rotator's own
    double rotator_threshold = 2;
    std::optional<link::AzEl> park;
    int64_t downlink_hz = 0, uplink_hz = 0;
};

// Parses the arguments; false with a message for an unknown option or a bad value.
bool parse_options(const std::vector<std::string>& args, Options& out, std::string& error);
// Parses "MM-DD-YYYY HH:MM:SS" (a real date of the Gregorian calendar).
bool parse_clock(const std::string& text, LocalTime& out);
const char* usage_text();

}  // namespace zorp

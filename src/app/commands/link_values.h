// The rotator's and radio's option values, shared by the commands that drive
// them (the interactive program and the unattended station): one declaration
// helper, and the readers of the link library adapted to it.
#pragma once
#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "app/usage_error.h"
#include "link/link_options.h"

namespace zorp {

// An option whose value `parse(text, out, why)` checks; a refused value is a
// usage error naming the option, the value and why.
template <class T, class Parse>
void link_value(CLI::App& app, const char* name, const char* value_name, const char* text, T& out, Parse parse) {
    app.add_option_function<std::string>(
           name,
           [name, &out, parse](const std::string& v) {
               std::string why;
               if (!parse(v, out, why)) throw UsageError{std::string("bad ") + name + " value \"" + v + "\" (" + why + ")"};
           },
           text)
        ->type_name(value_name);
}

// A daemon's HOST[:PORT], `port` when none is given.
inline auto endpoint_value(uint16_t port) {
    return [port](const std::string& v, std::optional<link::Endpoint>& out, std::string& why) {
        link::Endpoint e;
        if (!link::parse_endpoint(v, port, e, why)) return false;
        out = e;
        return true;
    };
}
// A frequency in MHz, kept in Hz.
inline bool frequency_value(const std::string& v, int64_t& out, std::string& why) {
    return link::parse_frequency_mhz(v, out, why);
}
// AZMIN:AZMAX:ELMAX.
inline bool limits_value(const std::string& v, std::optional<link::RotatorLimits>& out, std::string& why) {
    link::RotatorLimits l;
    if (!link::parse_rotator_limits(v, l, why)) return false;
    out = l;
    return true;
}
// AZ:EL.
inline bool park_value(const std::string& v, std::optional<link::AzEl>& out, std::string& why) {
    link::AzEl a;
    if (!link::parse_park(v, a, why)) return false;
    out = a;
    return true;
}

}  // namespace zorp

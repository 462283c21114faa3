/*
 * Turns option texts for the rotator and radio into checked values, and an endpoint back into
 * text. The public parsers test the form first and the ranges after, work on local variables and
 * assign the output just before returning true, which is how a refused text leaves the caller's
 * value intact. A refusal quotes the text in the error; success does not touch the error string.
 * Limits and park positions share one colon splitter and, with the threshold, one strict decimal
 * reader, while frequencies stay in integers throughout.
 */
#include "link/link_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <cmath>
#include <vector>

namespace zorp::link {

namespace {

std::string quoted(std::string_view text) {
    std::string s;
    s.reserve(text.size() + 2);
    s += '\'';
    s.append(text);
    s += '\'';
    return s;
}

// A plain decimal number: an optional '-', digits, optionally '.' and more
// digits ("12", "-180", "2.5"). No exponent, no '+', no blanks, no inf/nan.
bool parse_decimal(std::string_view text, double& out) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    // Digits are counted from after the sign, so "-", ".5" and "-.5" are all refused.
    const size_t int_start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == int_start) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const size_t frac_start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == frac_start) return false;
    }
    if (i != text.size()) return false;
    // The scan above is needed because from_chars alone would also take "1e3" or "inf" and would
    // stop quietly at a trailing character. A number too large for a double comes back as an error
    // code and is refused.
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Empty parts are kept: "0::90" gives three parts and "" gives one, so callers must check the
// count and let parse_decimal refuse the empty ones. The parts are views into the caller's text
// and must not outlive it.
std::vector<std::string_view> split_colons(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        if (colon == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
}

// Checks characters and length only and looks nothing up; a dotted IPv4 address passes by the same
// test. 253 is the longest DNS name in text form.
bool valid_host_name(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_';
        if (!ok) return false;
    }
    return host.front() != '.' && host.front() != '-';
}

bool parse_port(std::string_view text, uint16_t& out) {
    // Five digits keep v at 99999 or less, so the sum cannot overflow before the range test.
    // Leading zeros count towards the five: "00080" is port 80, "000080" is refused.
    if (text.empty() || text.size() > 5) return false;
    unsigned v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + unsigned(c - '0');
    }
    if (v < 1 || v > 65535) return false;
    out = uint16_t(v);
    return true;
}

}  // namespace

std::string Endpoint::text() const {
    const std::string p = std::to_string(port);
    // Host names from parse_endpoint cannot hold a colon, so one here marks an IPv6 address, whose
    // last group would otherwise run into the port.
    if (host.find(':') != std::string::npos) return "[" + host + "]:" + p;
    return host + ":" + p;
}

bool parse_endpoint(std::string_view text, uint16_t default_port, Endpoint& out, std::string& error) {
    std::string host;
    std::string_view port_text;
    bool has_port = false;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) {
            error = "endpoint " + quoted(text) + ": no ']' after the IPv6 address";
            return false;
        }
        host = std::string(text.substr(1, close - 1));
        // inet_pton needs a terminated string, hence the copy in host. The binary address is
        // discarded, and an empty "[]" fails here too.
        in6_addr a6{};
        if (inet_pton(AF_INET6, host.c_str(), &a6) != 1) {
            error = "endpoint " + quoted(text) + ": " + quoted(host) + " is not an IPv6 address";
            return false;
        }
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                error = "endpoint " + quoted(text) + ": expected ':PORT' after ']'";
                return false;
            }
            port_text = rest.substr(1);
            has_port = true;
        }
    } else {
        const size_t colon = text.find(':');
        // With two or more colons, "::1:4533" could be an address alone or an address and a port,
        // so it is refused rather than guessed at.
        if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos) {
            error = "endpoint " + quoted(text) + ": write an IPv6 address in brackets, as [::1]:4533";
            return false;
        }
        host = std::string(text.substr(0, colon));
        if (colon != std::string_view::npos) {
            port_text = text.substr(colon + 1);
            has_port = true;
        }
        if (!valid_host_name(host)) {
            error = "endpoint " + quoted(text) + ": expected HOST:PORT with HOST a host name or an IPv4 address";
            return false;
        }
    }
    uint16_t port = default_port;
    // The default applies only when no colon was given: "host:" has an empty port text and is an
    // error.
    if (has_port && !parse_port(port_text, port)) {
        error = "endpoint " + quoted(text) + ": the port must be a number from 1 to 65535";
        return false;
    }
    out.host = std::move(host);
    out.port = port;
    return true;
}

bool parse_rotator_limits(std::string_view text, RotatorLimits& out, std::string& error) {
    const auto parts = split_colons(text);
    RotatorLimits v;
    // The count is tested first because the indexing after it relies on three parts.
    if (parts.size() != 3 || !parse_decimal(parts[0], v.az_min) || !parse_decimal(parts[1], v.az_max) ||
        !parse_decimal(parts[2], v.el_max)) {
        error = "rotator limits " + quoted(text) + ": expected AZMIN:AZMAX:ELMAX in degrees, as 0:360:90";
        return false;
    }
    // Testing the outer ends is enough: an az_min above 720 or an az_max below -360 makes the
    // difference below negative. "-360:720:90" passes here but is refused next for its 1080
    // degrees.
    if (v.az_min < -360 || v.az_max > 720) {
        error = "rotator limits " + quoted(text) + ": azimuths must lie from -360 to 720 degrees";
        return false;
    }
    if (v.az_max - v.az_min < 1 || v.az_max - v.az_min > 720) {
        error = "rotator limits " + quoted(text) + ": AZMAX must exceed AZMIN by 1 to 720 degrees";
        return false;
    }
    if (v.el_max < 0 || v.el_max > 180) {
        error = "rotator limits " + quoted(text) + ": ELMAX must be from 0 to 180 degrees";
        return false;
    }
    out = v;
    return true;
}

bool parse_rotator_threshold(std::string_view text, double& out, std::string& error) {
    double v = 0;
    if (!parse_decimal(text, v) || !(v > 0) || v > 90) {
        error = "rotator threshold " + quoted(text) + ": expected degrees, more than 0 and at most 90";
        return false;
    }
    out = v;
    return true;
}

bool parse_park(std::string_view text, AzEl& out, std::string& error) {
    const auto parts = split_colons(text);
    AzEl v;
    if (parts.size() != 2 || !parse_decimal(parts[0], v.az) || !parse_decimal(parts[1], v.el)) {
        error = "park position " + quoted(text) + ": expected AZ:EL in degrees, as 180:0";
        return false;
    }
    // These are the general ranges; the configured rotator limits are not known here, so an
    // accepted position may still lie outside them.
    if (v.az < -360 || v.az > 720 || v.el < 0 || v.el > 180) {
        error = "park position " + quoted(text) + ": AZ must be from -360 to 720, EL from 0 to 180 degrees";
        return false;
    }
    out = v;
    return true;
}

bool parse_frequency_mhz(std::string_view text, int64_t& out_hz, std::string& error) {
    const std::string bad = "frequency " + quoted(text) + ": ";
    size_t i = 0;
    int64_t mhz = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Tested before each multiplication, this keeps mhz at 10000009 or less, so the total in
        // Hz fits 64 bits easily. Smaller excesses, such as 300001, are left to
        // frequency_in_range.
        if (mhz > 1'000'000) {
            error = bad + "more than 300000 MHz";
            return false;
        }
        mhz = mhz * 10 + (text[i] - '0');
        ++i;
    }
    if (i == 0) {
        error = bad + "expected a number of MHz, as 145.800";
        return false;
    }
    int64_t hz = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const size_t frac_start = i;
        int64_t scale = 100'000;  // the first decimal is hundreds of kHz
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            const int digit = text[i] - '0';
            // The scale reaches 0 after the sixth decimal. For "10368.125" the digits add 100000,
            // 20000 and 5000 Hz; "145.8000000" passes, while "145.8000001" is refused instead of
            // rounded.
            if (scale == 0) {
                if (digit != 0) {
                    error = bad + "more than six decimals (finer than 1 Hz)";
                    return false;
                }
            } else {
                hz += digit * scale;
                scale /= 10;
            }
            ++i;
        }
        if (i == frac_start) {
            error = bad + "expected digits after the decimal point";
            return false;
        }
    }
    if (i != text.size()) {
        error = bad + "expected a number of MHz, as 145.800";
        return false;
    }
    // A text of zeros gives 0 and is refused by the range test, as is "300000.000001", which is 1
    // Hz too high.
    const int64_t total = mhz * 1'000'000 + hz;
    if (!frequency_in_range(total)) {
        error = bad + "must be more than 0 and at most 300000 MHz";
        return false;
    }
    out_hz = total;
    return true;
}

}  // namespace zorp::link

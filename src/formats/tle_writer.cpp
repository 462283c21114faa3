#include "formats/tle_writer.h"

#include <cmath>
#include <cstdio>

#include "core/text.h"
#include "formats/tle.h"

namespace zorp {

bool catalog_number_field(int32_t number, std::string& out) {
    if (number < 0 || number > 339999) return false;
    char buf[8];
    if (number <= 99999) {
        std::snprintf(buf, sizeof buf, "%05d", int(number));
    } else {
        static const char letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";  // 10..33
        std::snprintf(buf, sizeof buf, "%c%04d", letters[number / 10000 - 10], int(number % 10000));
    }
    out = buf;
    return true;
}

namespace {

// The eight columns with an implied leading point and a one-digit exponent:
// 0.13161e-4 is " 13161-4", -0.11606e-4 is "-11606-4"; 0 is `zero` (the
// element services write " 00000-0" for the second derivative, " 00000+0"
// for the drag term).
std::string implied_exponent_field(double x, const char* zero = " 00000-0") {
    char buf[32];
    if (!(std::fabs(x) >= 1e-14)) return zero;
    const char sign = x < 0 ? '-' : ' ';
    double m = std::fabs(x);
    int exponent = int(std::floor(std::log10(m))) + 1;
    long digits = std::lround(m / std::pow(10.0, exponent) * 1e5);
    if (digits >= 100000) {  // 0.999995 rounds up to 1.00000
        digits /= 10;
        ++exponent;
    }
    if (exponent > 9) return {};
    if (exponent < -9) return zero;
    std::snprintf(buf, sizeof buf, "%c%05ld%c%d", sign, digits, exponent < 0 ? '-' : '+', std::abs(exponent));
    return buf;
}

// The ten columns of the first derivative of the mean motion: " .00000192",
// "-.00000005" (the sign column, then the point and eight digits).
std::string first_derivative_field(double x) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%.8f", std::fabs(x));
    if (buf[0] != '0') return {};  // 1 or more: no room
    std::string s(buf + 1);       // ".00000192"
    const bool negative = x < 0 && s != ".00000000";
    return (negative ? "-" : " ") + s;
}

std::string with_checksum(std::string line) {
    line.resize(68, ' ');
    line += char('0' + tle_checksum(line));
    return line;
}

}  // namespace

bool tle_lines(const ElementSet& e, std::string& line1, std::string& line2, std::string& reason) {
    std::string number;
    if (!catalog_number_field(e.catalog_number, number)) {
        reason = "catalogue number " + std::to_string(e.catalog_number) + " does not fit five columns";
        return false;
    }
    if (!(e.eccentricity >= 0 && e.eccentricity < 1)) {
        reason = "eccentricity outside 0 to below 1";
        return false;
    }
    if (!(e.mean_motion > 0 && e.mean_motion < 100)) {
        reason = "mean motion outside 0 to below 100 revolutions a day";
        return false;
    }
    // The epoch day rounded to its eight decimals first, so that a day that
    // rounds up to the next whole day carries into the day number.
    const double day = std::round(e.epoch_day * 1e8) / 1e8;
    const std::string ndot = first_derivative_field(e.mean_motion_dot);
    const std::string nddot = implied_exponent_field(e.mean_motion_ddot);
    const std::string bstar = implied_exponent_field(e.bstar, " 00000+0");
    if (ndot.empty() || nddot.empty() || bstar.empty()) {
        reason = "a derivative of the mean motion or the drag term does not fit its columns";
        return false;
    }
    const std::string designator = trim(e.international_designator).substr(0, 8);
    char buf[80];
    std::snprintf(buf, sizeof buf, "1 %s%c %-8s %02d%012.8f %s %s %s %c %4d", number.c_str(),
                  e.classification ? e.classification : 'U', designator.c_str(), e.epoch_year % 100, day,
                  ndot.c_str(), nddot.c_str(), bstar.c_str(), char('0' + (e.ephemeris_type % 10 + 10) % 10),
                  e.element_set_number % 10000);
    line1 = with_checksum(buf);
    // The eccentricity's seven digits after an implied point.
    long ecc = std::lround(e.eccentricity * 1e7);
    if (ecc > 9999999) ecc = 9999999;
    auto angle = [](double a) {
        double r = std::fmod(a, 360.0);
        if (r < 0) r += 360.0;
        return r;
    };
    std::snprintf(buf, sizeof buf, "2 %s %8.4f %8.4f %07ld %8.4f %8.4f %11.8f%5d", number.c_str(),
                  angle(e.inclination), angle(e.raan), ecc, angle(e.arg_perigee), angle(e.mean_anomaly),
                  e.mean_motion, int(e.rev_at_epoch % 100000));
    line2 = with_checksum(buf);
    return true;
}

std::string three_line_text(const std::vector<ElementSet>& sets, std::vector<std::string>* skipped) {
    std::string out;
    out.reserve(sets.size() * 166);
    std::string l1, l2, reason;
    for (const ElementSet& e : sets) {
        if (!tle_lines(e, l1, l2, reason)) {
            if (skipped) skipped->push_back(trim(e.name) + ": " + reason);
            continue;
        }
        // A name of one line whatever the source held (an OMM name may hold any character).
        std::string name = trim(e.name);
        for (char& c : name)
            if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) c = '?';
        if (name.empty()) name = std::to_string(e.catalog_number);
        // A name the reader would take for an element line ("1 ...", "2 ...")
        // or whose "0 " it would strip goes behind the name line's "0 ".
        if ((name[0] == '0' || name[0] == '1' || name[0] == '2') && (name.size() == 1 || name[1] == ' '))
            out += "0 ";
        out += name;
        out += '\n';
        out += l1;
        out += '\n';
        out += l2;
        out += '\n';
    }
    return out;
}

}  // namespace zorp

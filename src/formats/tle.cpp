/*
 * Reads one element set from its two fixed-column text lines. parse_tle_lines strips the line
 * ends, checks the line numbers and lengths, then cuts out each field by its columns and converts
 * it, stopping at the first one it cannot read. The values gather in a copy of the caller's set,
 * and set_classic_from_full derives the classic fields from them before the copy replaces the
 * original. Checksums are compared after the fields and give warnings, not errors.
 */
#include "formats/tle.h"

#include <charconv>
#include <cmath>

#include "core/calendar.h"
#include "core/numbers.h"
#include "core/text.h"

namespace zorp {

int tle_checksum(std::string_view line) {
    int sum = 0;
    // Stopping at 68 keeps the checksum digit in column 69 out of its own sum. Letters, blanks,
    // points and plus signs add nothing.
    for (size_t i = 0; i < line.size() && i < 68; ++i) {
        const char c = line[i];
        if (c >= '0' && c <= '9') sum += c - '0';
        if (c == '-') sum += 1;
    }
    return sum % 10;
}

bool parse_catalog_number(std::string_view f, int32_t& out) {
    f = trimmed(f);
    // Fewer than five digits are accepted, so 5 alone is number 5, but a letter counts only in a
    // full field of five. The result is stored only on success.
    if (f.empty() || f.size() > 5) return false;
    int32_t value = 0;
    size_t i = 0;
    if (f.size() == 5 && f[0] >= 'A' && f[0] <= 'Z') {
        const char c = f[0];
        if (c == 'I' || c == 'O') return false;
        // A..H are 10..17, J..N 18..22, P..Z 23..33.
        int v = 10 + (c - 'A');
        // The two skipped letters close the gaps: J is 10 + 9 - 1 = 18, so J1234 is 181234, and P
        // is 10 + 15 - 2 = 23.
        if (c > 'I') --v;
        if (c > 'O') --v;
        value = v;
        i = 1;
    }
    for (; i < f.size(); ++i) {
        if (f[i] < '0' || f[i] > '9') return false;
        value = value * 10 + (f[i] - '0');
    }
    out = value;
    return true;
}

namespace {

// Columns count from 1 and both ends are included, as in the format's description: 3 to 7 is
// substr(2, 5). A line that ends early gives a shorter or empty field instead of an exception.
std::string_view columns(std::string_view line, size_t first, size_t last) {
    if (line.size() < first) return {};
    return line.substr(first - 1, last - first + 1);
}

// A decimal number filling a field (blanks around it allowed, a leading "+"
// too); correctly rounded.
bool number(std::string_view field, double& out) { return read_decimal(trimmed(field), out, false); }

bool integer(std::string_view field, long long& out) { return read_integer(trimmed(field), out); }

// The eight-column fields with an implied leading point and an exponent:
// " 12345-4" is 0.12345e-4, "-11606-4" is -0.11606e-4.
bool implied_exponent(std::string_view field, double& out) {
    const std::string_view s = trimmed(field);
    if (s.empty()) return false;
    // The field is rewritten as a usual decimal number for from_chars: -11606-4 becomes
    // -.11606e-4. A leading plus is left out because from_chars does not accept one. The exponent
    // may be missing altogether, but a sign without digits after it fails.
    std::string text;
    size_t i = 0;
    if (s[0] == '-' || s[0] == '+') {
        if (s[0] == '-') text += '-';
        i = 1;
    }
    text += '.';
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        text += s[i++];
        ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size()) {
        if (s[i] != '-' && s[i] != '+') return false;
        text += 'e';
        text += s[i++];
        if (i >= s.size()) return false;
        while (i < s.size()) {
            if (s[i] < '0' || s[i] > '9') return false;
            text += s[i++];
        }
    }
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be used up. A value too large or too small for a double sets an error
    // code and is refused as well.
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(out);
}

std::string_view clean_line(std::string_view line) {
    // Only the end is trimmed, since blanks in front would be part of the column count. The length
    // checks and the test for a checksum column rely on the lengths after this.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

}  // namespace

TleResult parse_tle_lines(std::string_view line1, std::string_view line2, ElementSet& out) {
    TleResult res;
    const std::string_view l1 = clean_line(line1), l2 = clean_line(line2);
    const auto fail = [&](int line, std::string reason) {
        res.ok = false;
        res.error = {line, std::move(reason)};
        return res;
    };
    if (l1.empty() || l1[0] != '1') return fail(1, "not line 1 of an element set");
    if (l1.size() < 64)
        return fail(1, "line 1 has " + std::to_string(l1.size()) + " columns, at least 64 needed");
    if (l2.empty() || l2[0] != '2') return fail(2, "not line 2 of an element set");
    if (l2.size() < 68)
        return fail(2, "line 2 has " + std::to_string(l2.size()) + " columns, at least 68 needed");

    // Work on a copy: a failure at any later field leaves the caller's set untouched, and what the
    // lines do not hold, such as the name, carries over.
    ElementSet e = out;
    int32_t satnum2 = 0;
    if (!parse_catalog_number(columns(l1, 3, 7), e.catalog_number))
        return fail(1, "catalogue number (columns 3-7) unreadable");
    if (!parse_catalog_number(columns(l2, 3, 7), satnum2))
        return fail(2, "catalogue number (columns 3-7) unreadable");
    if (satnum2 != e.catalog_number) return fail(2, "catalogue number differs from line 1");
    const char cls = l1.size() >= 8 ? l1[7] : ' ';
    e.classification = cls == ' ' ? 'U' : cls;
    e.international_designator = std::string(trimmed(columns(l1, 10, 17)));

    long long year2 = 0;
    double day = 0;
    if (!integer(columns(l1, 19, 20), year2) || year2 < 0 || year2 > 99)
        return fail(1, "epoch year (columns 19-20) unreadable");
    // The upper limit lets day 366 of a leap year through with its fraction of a day.
    if (!number(columns(l1, 21, 32), day) || day < 0 || day >= 367)
        return fail(1, "epoch day (columns 21-32) unreadable");
    e.epoch_year = full_year(int(year2));
    e.epoch_day = day;
    if (!number(columns(l1, 34, 43), e.mean_motion_dot))
        return fail(1, "first derivative of the mean motion (columns 34-43) unreadable");
    if (!implied_exponent(columns(l1, 45, 52), e.mean_motion_ddot))
        return fail(1, "second derivative of the mean motion (columns 45-52) unreadable");
    if (!implied_exponent(columns(l1, 54, 61), e.bstar))
        return fail(1, "drag term (columns 54-61) unreadable");
    long long ephemeris = 0, element_set = 0;
    // A blank ephemeris type or element set number is no error and counts as 0. A line of just 64
    // columns gives an empty field for columns 65-68 and takes the same path.
    const std::string_view eph = trimmed(columns(l1, 63, 63));
    if (!eph.empty() && !integer(eph, ephemeris)) return fail(1, "ephemeris type (column 63) unreadable");
    const std::string_view esn = trimmed(columns(l1, 65, 68));
    if (!esn.empty() && !integer(esn, element_set))
        return fail(1, "element set number (columns 65-68) unreadable");
    e.ephemeris_type = int(ephemeris);
    e.element_set_number = int(element_set);

    if (!number(columns(l2, 9, 16), e.inclination)) return fail(2, "inclination (columns 9-16) unreadable");
    if (!number(columns(l2, 18, 25), e.raan)) return fail(2, "right ascension (columns 18-25) unreadable");
    const std::string_view ecc = columns(l2, 27, 33);
    {
        std::string text = "0.";
        // All seven columns must be digits, because the point is implied: 0006703 is read as
        // 0.0006703. After this check the text is known to be a number, so the result of
        // from_chars needs no test.
        bool digits_only = trimmed(ecc).size() == 7;
        for (char c : ecc) digits_only = digits_only && c >= '0' && c <= '9';
        if (!digits_only) return fail(2, "eccentricity (columns 27-33) unreadable");
        text += ecc;
        std::from_chars(text.data(), text.data() + text.size(), e.eccentricity);
    }
    if (!number(columns(l2, 35, 42), e.arg_perigee))
        return fail(2, "argument of perigee (columns 35-42) unreadable");
    if (!number(columns(l2, 44, 51), e.mean_anomaly)) return fail(2, "mean anomaly (columns 44-51) unreadable");
    // The negated comparison turns down a NaN along with zero and negative values.
    if (!number(columns(l2, 53, 63), e.mean_motion) || !(e.mean_motion > 0))
        return fail(2, "mean motion (columns 53-63) unreadable");
    long long rev = 0;
    const std::string_view revs = trimmed(columns(l2, 64, 68));
    if (!revs.empty() && !integer(revs, rev)) return fail(2, "revolution number (columns 64-68) unreadable");
    e.rev_at_epoch = int32_t(rev);

    // Checksums: a wrong one is reported, the set is still read.
    const std::string_view lines[2] = {l1, l2};
    for (int k = 0; k < 2; ++k) {
        const std::string_view l = lines[k];
        // A line that ends at column 68 or before has no digit to compare. As this loop runs after
        // the last field, a set that failed to read carries no warnings.
        if (l.size() < 69) continue;
        const char c = l[68];
        const int expected = tle_checksum(l);
        if (c < '0' || c > '9') {
            res.warnings.push_back({k + 1, "checksum column 69 holds no digit"});
        } else if (c - '0' != expected) {
            res.warnings.push_back({k + 1, "checksum is " + std::to_string(expected) +
                                               ", column 69 holds " + std::string(1, c)});
        }
    }

    // This copies from the fields read above, so it has to come after them and before e is moved
    // away.
    set_classic_from_full(e);
    out = std::move(e);
    res.ok = true;
    return res;
}

void set_classic_from_full(ElementSet& e) {
    // The two-digit year: 1957..2056 give back the same full year through
    // full_year.
    int year2 = e.epoch_year % 100;
    // The remainder keeps the sign of the year, so year -1 gives -1 and becomes 99; the result
    // stays within 0 to 99.
    if (year2 < 0) year2 += 100;
    e.classic.epoch_year = int16_t(year2);
    e.classic.epoch_day = e.epoch_day;
    e.classic.inclination = e.inclination;
    e.classic.raan = e.raan;
    e.classic.eccentricity = e.eccentricity;
    e.classic.arg_perigee = e.arg_perigee;
    e.classic.mean_anomaly = e.mean_anomaly;
    e.classic.mean_motion = e.mean_motion;
    e.classic.epoch_orbit = e.rev_at_epoch;
    e.has_full_elements = true;
}

}  // namespace zorp

/*
 * Turns the text into points line by line and builds the mask from all of them at the end. The
 * first bad line stops the reading with its number; a fault found in the points together is
 * reported under the file name alone.
 */
#include "formats/mask_file.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace zorp {

namespace {

bool number(std::string_view s, double& out) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars stops at the first character that does not fit and accepts "inf" and "nan", so
    // "5x" fails on the end pointer and "inf" on isfinite.
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

}  // namespace

HorizonMask read_mask_text(std::string_view text, const std::string& name, std::string& error) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
    std::vector<MaskPoint> points;
    int line = 0;
    while (!text.empty()) {
        ++line;
        const size_t end = text.find('\n');
        std::string_view l = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (const size_t hash = l.find('#'); hash != std::string_view::npos) l = l.substr(0, hash);
        std::vector<std::string_view> words;
        for (size_t i = 0; i < l.size();) {
            // Carriage return counts as a separator, so CR LF files need no extra step. Runs of
            // separators count as one: "170, 32.5" gives two words.
            const auto sep = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == ','; };
            while (i < l.size() && sep(l[i])) ++i;
            const size_t from = i;
            while (i < l.size() && !sep(l[i])) ++i;
            if (i > from) words.push_back(l.substr(from, i - from));
        }
        if (words.empty()) continue;
        MaskPoint p;
        if (words.size() != 2 || !number(words[0], p.azimuth_deg) || !number(words[1], p.elevation_deg)) {
            error = name + ":" + std::to_string(line) + ": a line takes an azimuth and an elevation in degrees";
            return {};
        }
        std::string why;
        // The point is tried alone and the mask thrown away, so that a refusal can name the line.
        HorizonMask::from_points({p}, why);
        if (!why.empty()) {
            error = name + ":" + std::to_string(line) + ": " + why;
            return {};
        }
        points.push_back(p);
    }
    std::string why;
    HorizonMask m = HorizonMask::from_points(std::move(points), why);
    error = why.empty() ? "" : name + ": " + why;
    return m;
}

}  // namespace zorp

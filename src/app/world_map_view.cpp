/*
 * Builds a live world map from propagated satellites and lets keys choose one of them. On each
 * draw the clock, cut to the second, goes to scene_at, which works out the coast, the Sun and the
 * satellites' positions for render_world_map. scene_at also leaves the chosen satellite's position
 * and the moment in the shown_ fields, which status prints, so the status line tells of the last
 * scene made. key changes only the selection and the typed name, and the next scene picks that up.
 */
#include "app/world_map_view.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <ctime>

#include "core/sgp4.h"
#include "core/sun.h"
#include "core/wgs84.h"
#include "formats/map_image.h"

namespace zorp {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// The classic map image's geometry: 1.7444 pixels a degree of longitude,
// 90 degrees east at its left edge (x 6) going east round to 90 degrees east
// again (x 634); 0.7111 pixels a degree of latitude, the north pole at y 3.
double image_x(double east) {
    // e counts degrees east of the left edge at 90 E. For 0 degrees, e is 270 and x 477; for 180
    // W, e is 90 and x about 163. fmod keeps the sign of its input, hence the added turn.
    double e = std::fmod(east + 270.0, 360.0);
    if (e < 0) e += 360.0;
    return 477.0 + (e - 270.0) * 1.7444;
}
double image_y(double lat) { return (90.0 - lat) * 0.7111 + 3.0; }

bool image_pixel(std::string_view memory, int x, int y) {
    if (x < 0 || x >= 640 || y < 0 || y >= 200) return false;
    // Even rows start at byte 0 and odd rows at 8192, 80 bytes a row, with the leftmost pixel in
    // the top bit. For x 10, y 3 that is byte 8192 + 80 + 1 = 8273 and mask 0x20. A byte beyond a
    // short image reads as not set.
    const size_t at = size_t(8192 * (y & 1) + 80 * (y >> 1) + (x >> 3));
    return at < memory.size() && (uint8_t(memory[at]) & (0x80 >> (x & 7)));
}

UtcTime now_utc() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return utc_from_micros(int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000);
}

std::string upper(std::string s) {
    // toupper is undefined for negative values, which a plain char above 127 may be.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The indices of the image's columns (or rows) that fall within [a, b) of
// a picture's pixel, at least the one at its middle.
template <class F>
std::vector<int> covered(double a, double b, double per_unit, F to_image) {
    std::vector<int> out;
    // Steps of at most half an image pixel skip no column or row between samples; the 1e-9 floor
    // keeps the loop moving when b equals a. At 640 wide a pixel spans 0.5625 degrees and the step
    // is about 0.287.
    const double step = std::max(1e-9, std::min(b - a, 0.5 / per_unit));
    for (double v = a; v < b; v += step) {
        const int i = int(std::floor(to_image(v)));
        // The indices are listed rather than kept as a range because columns jump from the right
        // edge back to the left at 90 E.
        if (std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
    }
    if (out.empty()) out.push_back(int(std::floor(to_image((a + b) / 2))));
    return out;
}

}  // namespace

std::vector<uint8_t> coast_flags(const std::string& map_file_bytes, int width, int height) {
    std::vector<uint8_t> out(size_t(width) * size_t(height), 0);
    const std::string_view memory = map_image_bytes(map_file_bytes);
    // Columns depend only on x and rows only on y, so each is worked out once and combined per
    // pixel below. The picture runs from 180 W to 180 E.
    std::vector<std::vector<int>> cols(static_cast<size_t>(width)), rows(static_cast<size_t>(height));
    for (int x = 0; x < width; ++x)
        cols[size_t(x)] = covered(double(x) / width * 360 - 180, double(x + 1) / width * 360 - 180, 1.7444, image_x);
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = covered(double(y) / height * 180, double(y + 1) / height * 180, 0.7111,
                                  [](double down) { return image_y(90 - down); });
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool on = false;
            for (int iy : rows[size_t(y)])
                for (int ix : cols[size_t(x)]) on = on || image_pixel(memory, ix, iy);
            out[size_t(y) * size_t(width) + size_t(x)] = on;
        }
    return out;
}

MapPoint sub_solar_point(UtcTime t) {
    const JulianDate jd = julian_date(t);
    // The Sun's direction is turned by the sidereal angle into the rotating Earth's frame; the
    // latitude is geocentric.
    const Vec3 s = teme_to_earth_fixed(sun_position(jd).position_km, gmst_iau82(jd.whole, jd.fraction));
    return {std::atan2(s.z, std::hypot(s.x, s.y)) / kDeg, std::atan2(s.y, s.x) / kDeg};
}

WorldMapView::WorldMapView(std::vector<Satellite> sats, std::string map_bytes, MapPoint station,
                           std::string station_name)
    : sats_(std::move(sats)), map_bytes_(std::move(map_bytes)), station_(station),
      station_name_(std::move(station_name)) {}

WorldMapScene WorldMapView::scene_at(UtcTime t, int width, int height, bool braille) {
    WorldMapScene s;
    // The coast depends only on the picture's size, so it is made again only when that changes.
    if (width != coast_w_ || height != coast_h_) {
        coast_ = coast_flags(map_bytes_, width, height);
        coast_w_ = width;
        coast_h_ = height;
    }
    s.coast = coast_;
    s.sun = sub_solar_point(t);
    s.shade_night = !braille;
    s.draw_names = !braille;
    s.station = station_;
    s.has_station = true;
    shown_ = t;
    shown_ok_ = false;
    for (size_t i = 0; i < sats_.size(); ++i) {
        const FixedState f = sats_[i].model->fixed_at(t);
        // A satellite whose model fails is left out, so places in s.satellites can differ from
        // those in sats_; s.selected counts in the scene's list.
        if (f.status != ModelStatus::Ok) continue;
        const Geodetic g = geodetic_of(f.earth_fixed.position_km);
        if (int(i) == selected_) {
            s.selected = int(s.satellites.size());
            shown_at_ = {g.latitude_deg, g.longitude_deg};
            shown_height_km_ = g.height_km;
            shown_ok_ = true;
            // The footprint: where the satellite stands above the horizon.
            const double rho = std::acos(wgs84::radius_km / (wgs84::radius_km + std::max(0.0, g.height_km)));
            const double la = g.latitude_deg * kDeg, lo = g.longitude_deg * kDeg;
            // rho is the Earth-centred angle from the point below the satellite to its horizon,
            // about 27 degrees at 800 km. The ring is 90 points at that distance, one each 4
            // degrees of bearing. A height below 0 counts as 0, which keeps the acos argument
            // within 1.
            for (int b = 0; b < 360; b += 4) {
                const double brg = b * kDeg;
                const double lat2 = std::asin(std::sin(la) * std::cos(rho) + std::cos(la) * std::sin(rho) * std::cos(brg));
                const double lon2 = lo + std::atan2(std::sin(brg) * std::sin(rho) * std::cos(la),
                                                    std::cos(rho) - std::sin(la) * std::sin(lat2));
                // remainder brings the longitude back to -180 .. 180 after a ring crosses the date
                // line.
                s.footprint.push_back({lat2 / kDeg, std::remainder(lon2 / kDeg, 360.0)});
            }
            // The ground track of the next revolution.
            const double n = sats_[i].model->mean_motion_rev_day();
            const double period = n > 0 ? 86400.0 / n : 0;
            // About 200 steps a revolution: 15 revolutions a day give 5760 s and steps of 28.8 s.
            // Slow orbits are cut at one day, and a mean motion of 0 or less draws no track.
            const double step = std::clamp(period / 200.0, 10.0, 600.0);
            for (double dt = 0; period > 0 && dt <= std::min(period, 86400.0); dt += step) {
                const FixedState q = sats_[i].model->fixed_at(add_seconds(t, dt));
                if (q.status != ModelStatus::Ok) break;
                const Geodetic h = geodetic_of(q.earth_fixed.position_km);
                s.track.push_back({h.latitude_deg, h.longitude_deg});
            }
        }
        s.satellites.push_back({sats_[i].name, {g.latitude_deg, g.longitude_deg}});
    }
    return s;
}

void WorldMapView::draw(int width, int height, bool braille, double cell_w, double cell_h, std::vector<uint8_t>& rgb,
                        int& used_width, int& used_height, std::vector<LiveText>& texts) {
    // Two to one, as wide as the area lets it be.
    used_width = std::max(2, std::min(width, 2 * height));
    used_height = std::max(1, used_width / 2);
    // The frame of the second it is drawn in (the status row names that
    // second, and a frame drawn late in it shows the same moment).
    const UtcTime second = std::chrono::floor<std::chrono::seconds>(now_utc());
    const WorldMapScene s = scene_at(second, used_width, used_height, braille);
    std::vector<LabelBox> labels;
    rgb = render_world_map(s, used_width, used_height, labels, cell_w, cell_h);
    // Otherwise the names are already drawn into the picture (draw_names); with braille they go
    // out as text cells. labels and s.satellites are matched by index.
    if (!braille) return;
    for (size_t i = 0; i < labels.size() && i < s.satellites.size(); ++i) {
        if (!labels[i].placed) continue;
        LiveText t;
        t.row = int(std::floor(labels[i].y / cell_h + 0.5));
        // The 1e-9 keeps an x on a cell's edge from being pushed a column right by rounding error.
        // The row goes to the nearest cell and is then held inside the picture.
        t.col = int(std::ceil(labels[i].x / cell_w - 1e-9));
        t.row = std::clamp(t.row, 0, std::max(0, int(used_height / cell_h) - 1));
        t.text = s.satellites[i].name;
        t.colour = int(i) == s.selected ? 7 : 0;
        texts.push_back(t);
    }
}

std::string WorldMapView::status() {
    if (sats_.empty()) return "no satellites; q ends";
    const std::string& name = sats_[size_t(selected_)].name;
    char buf[256];
    if (shown_ok_)
        std::snprintf(buf, sizeof buf, "%s at %.3f,%.3f %.0f km %s [%d/%zu]", name.c_str(), shown_at_.lat,
                      shown_at_.lon, shown_height_km_, format_iso8601(shown_, 0).c_str(), selected_ + 1,
                      sats_.size());
    else
        std::snprintf(buf, sizeof buf, "%s: no position %s [%d/%zu]", name.c_str(), format_iso8601(shown_, 0).c_str(),
                      selected_ + 1, sats_.size());
    // The typed name is added after the buffer, so a long satellite name cut at 255 characters
    // does not hide it.
    std::string out = buf;
    out += typed_.empty() ? "  arrows or a name choose, q or Esc ends" : "  name: " + typed_;
    return out;
}

bool WorldMapView::key(int key) {
    const int n = int(sats_.size());
    // q ends only while no name is being typed, so it can stand later in a name; Q can begin one.
    if (key == 27 || (key == 'q' && typed_.empty())) return false;
    if (n == 0) return true;
    if (key == Up || key == Left) {
        // Adding n - 1 rather than taking 1 away keeps the remainder from going negative: with 3
        // satellites, 0 goes to 2.
        selected_ = (selected_ + n - 1) % n;
        typed_.clear();
    } else if (key == Down || key == Right) {
        selected_ = (selected_ + 1) % n;
        typed_.clear();
    } else if (key == 13) {
        typed_.clear();
    } else if (key == 8) {
        if (!typed_.empty()) typed_.pop_back();
    } else if (key >= 32 && key <= 126) {
        // A character is kept only if some name begins with the text so far, in either case, so a
        // mistyped one changes nothing. The first match in list order is chosen.
        const std::string want = upper(typed_ + char(key));
        for (int i = 0; i < n; ++i)
            if (upper(sats_[size_t(i)].name).rfind(want, 0) == 0) {
                selected_ = i;
                typed_ += char(key);
                break;
            }
    }
    return true;
}

}  // namespace zorp

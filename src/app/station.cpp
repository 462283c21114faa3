/*
 * Runs one antenna unattended through a plan of satellite passes, read from a file or computed
 * anew every hour, and prints the status such a run leaves behind. A loop driven by a real or
 * simulated clock picks the pass to work, computes where the satellite is and feeds that reading
 * to the rotator and radio links. Passes move from a queue into a single working slot, which
 * replanning leaves alone. Events are appended to a log, while the newest status goes to disk
 * through a thread of its own. Signals merely end the loop, so shutdown keeps its order.
 */
#include "app/station.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "link/pointing.h"
#include "core/observe.h"
#include "core/text.h"
#include "formats/csv.h"
#include "formats/data_files.h"
#include "formats/transmitters.h"

namespace zorp {

namespace {

using Json = nlohmann::ordered_json;
// Stands for "not known" towards the link: no range rate while nothing is followed, no earlier
// azimuth before the first command.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Zero means no signal yet. The handler just stores the number and run() polls it, since little
// else is allowed inside a handler.
volatile sig_atomic_t g_signal = 0;

extern "C" void on_signal(int n) { g_signal = n; }

// Pass tracks and link readings both take their times from here, so that the two can be compared
// directly.
double clock_seconds(UtcTime t) { return double(micros_of(t)) / double(kMicrosPerSecond); }

std::string in_folder(const std::string& dir, const char* name) {
    return data_path(DataPaths{dir, ""}, name);
}

// Ties go to the even neighbour in the default rounding mode: 0.125 becomes 12.5, then 12, and
// gives 0.12.
double round2(double v) { return std::nearbyint(v * 100) / 100; }

// ---- The station's clock ------------------------------------------------------------

// The system clock, or a simulated one: from a given time at a given rate.
class StationClock {
public:
    // Progress is measured on the steady clock, so adjusting the system clock during a run does
    // not move the station's time. At rate 60, two real seconds after the start now() gives start
    // plus 120 s.
    StationClock(UtcTime start, double rate) : start_(start), rate_(rate), t0_(std::chrono::steady_clock::now()) {}
    UtcTime now() const {
        const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
        return add_seconds(start_, real * rate_);
    }
    double rate() const { return rate_; }

private:
    UtcTime start_;
    double rate_;
    std::chrono::steady_clock::time_point t0_;
};

// ---- The lock -----------------------------------------------------------------------

class StationLock {
public:
    // False with a message when another station holds the folder.
    bool take(const std::string& path, std::string& message, std::string& note) {
        // Opened without truncating, because the file may belong to a running station whose PID is
        // wanted for the message.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            message = path + ": " + std::strerror(errno);
            return false;
        }
        char buf[32] = {};
        const ssize_t n = ::pread(fd_, buf, sizeof buf - 1, 0);
        const std::string old = n > 0 ? trim(std::string(buf, size_t(n))) : "";
        // The flock, not the file's presence, decides who owns the folder: the kernel drops it
        // when its holder exits, however that happens, so a leftover file does not block a new
        // start.
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            message = "another station runs on this data folder" + (old.empty() ? "" : " (PID " + old + ")") +
                      "; its lock is " + path;
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        if (!old.empty()) note = "the lock of PID " + old + ", which is gone, taken over";
        const std::string pid = std::to_string(::getpid()) + "\n";
        // Emptied before writing, as a shorter PID over a longer one would leave old digits
        // behind: 812 over 40711 would read 812, newline, 1.
        if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
            message = path + ": " + std::strerror(errno);
            release();
            return false;
        }
        // Set after success alone; until then release() closes the file but does not remove it.
        path_ = path;
        return true;
    }
    // Empties and removes the file while the lock is still held; closing then gives up the lock.
    // Should the removal fail, the emptied file names no old PID to the next station. A second
    // call finds fd_ at -1 and does nothing.
    void release() {
        if (fd_ < 0) return;
        if (!path_.empty()) {
            if (::ftruncate(fd_, 0) != 0) {
            }
            ::unlink(path_.c_str());
        }
        ::close(fd_);
        fd_ = -1;
    }
    ~StationLock() { release(); }

private:
    int fd_ = -1;
    std::string path_;
};

// ---- The log and the status file ----------------------------------------------------

class StationLog {
public:
    StationLog(std::FILE* out, std::FILE* err, std::string path) : out_(out), err_(err), path_(std::move(path)) {
        // A log that cannot be opened does not stop the station: fd_ stays negative and event()
        // then writes to out_ alone.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd_ < 0) std::fprintf(err_, "zorp90: %s: %s; the log goes to standard output only\n", path_.c_str(),
                                  std::strerror(errno));
    }
    ~StationLog() {
        if (fd_ >= 0) ::close(fd_);
    }
    void event(UtcTime now, const char* name, Json fields = Json::object()) {
        Json j;
        j["time_utc"] = format_iso8601(now, 0);
        j["event"] = name;
        for (auto& [k, v] : fields.items()) j[k] = v;
        // The replace handler puts U+FFFD in place of bytes that are not UTF-8, which a plan's
        // names may contain; the default one would throw.
        const std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        std::fwrite(line.data(), 1, line.size(), out_);
        std::fflush(out_);
        if (fd_ >= 0 && ::write(fd_, line.data(), line.size()) != ssize_t(line.size()) && !warned_) {
            warned_ = true;
            std::fprintf(err_, "zorp90: %s cannot be written: %s\n", path_.c_str(), std::strerror(errno));
        }
    }

private:
    std::FILE* out_;
    std::FILE* err_;
    std::string path_;
    int fd_ = -1;
    bool warned_ = false;
};

// Writes `text` to `path` through a fresh temporary file beside it, flushed
// to the disk before it is renamed over the old one: a reader sees the old
// file or the new one, whole.
bool write_atomically(const std::string& path, const std::string& text) {
    // mkstemp writes the real name into tmp, which the rename and the unlink then use. The file
    // must lie in the same folder, since rename cannot cross file systems.
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0644) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        // write may take fewer bytes than asked, so done tracks the progress. An interruption by a
        // signal is retried; another error or a zero count is a failure.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // close stands before ok so that it runs after a failure too; the other way round a failed
    // write would leak the descriptor.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

// Writes the status file on a thread of its own: flushing it to the disk
// may take longer than a step of a fast clock. Only the newest text waits.
class StatusWriter {
public:
    // Starting the thread here works because thread_ is declared last: the mutex, the condition
    // variable and the flags that work() uses at once are constructed before it.
    StatusWriter(std::string path, std::FILE* err) : path_(std::move(path)), err_(err), thread_([this] { work(); }) {}
    ~StatusWriter() { finish(); }
    void post(std::string text) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_ = std::move(text);
            has_ = true;
        }
        cv_.notify_one();
    }
    // Writes what is pending and ends the thread.
    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (done_) return;
            done_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }

private:
    // has_ is looked at before done_, so a text posted just before finish() is still written.
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return has_ || done_; });
            if (has_) {
                std::string text = std::move(pending_);
                has_ = false;
                // Unlocked during the disk write, so that post() need not wait for the fsync.
                // Three posts during one slow write lead to one more write, of the third.
                lock.unlock();
                if (!write_atomically(path_, text) && !warned_) {
                    warned_ = true;
                    std::fprintf(err_, "zorp90: %s cannot be written: %s\n", path_.c_str(), std::strerror(errno));
                }
                lock.lock();
                continue;
            }
            if (done_) return;
        }
    }
    std::string path_;
    std::FILE* err_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string pending_;
    bool has_ = false, done_ = false, warned_ = false;
    std::thread thread_;
};

Json pass_json(const StationPass& p) {
    Json j;
    j["satellite"] = p.satellite;
    j["norad_id"] = p.norad_id;
    j["aos_utc"] = format_iso8601(p.aos, 0);
    j["los_utc"] = format_iso8601(p.los, 0);
    if (!p.transmitter.empty()) j["transmitter"] = p.transmitter;
    return j;
}

Json azel_json(const std::optional<link::AzEl>& p) {
    if (!p) return nullptr;
    Json j;
    j["az"] = round2(p->az);
    j["el"] = round2(p->el);
    return j;
}

// ---- Plans --------------------------------------------------------------------------

bool plan_time(const std::string& text, UtcTime& t) { return parse_iso8601(trim(text), t); }

// Digits only, so signs are refused, and nine at most, so stoi stays within an int: 999999999 is
// below 2147483647. Zero passes here; the caller refuses it.
bool whole_number(const std::string& text, int& out) {
    const std::string t = trim(text);
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(t);
    return true;
}

}  // namespace

// Accepts two forms, told apart by the first character that is neither blank nor part of a byte
// order mark: "[" means JSON, anything else CSV. One bad pass rejects the whole plan with a
// ModeInputError. An empty array gives an empty plan.
std::vector<StationPass> read_station_plan(const std::string& text, const std::string& file_name) {
    std::vector<StationPass> out;
    const size_t first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (first != std::string::npos && text[first] == '[') {
        Json j;
        try {
            j = Json::parse(text.substr(first));
        } catch (const std::exception& e) {
            throw ModeInputError{file_name + ": not JSON: " + e.what()};
        }
        if (!j.is_array()) throw ModeInputError{file_name + ": a plan is an array of passes"};
        int n = 0;
        for (const Json& e : j) {
            ++n;
            const auto bad = [&](const std::string& why) {
                return ModeInputError{file_name + ": pass " + std::to_string(n) + ": " + why};
            };
            if (!e.is_object()) throw bad("not an object");
            StationPass p;
            // The pass's place in the array, from 1; for CSV it is the line in the file. prepare()
            // logs it as plan_line and leaves out the 0 that computed plans carry.
            p.line = n;
            const auto str = [&](const char* key, bool need) {
                const auto it = e.find(key);
                if (it == e.end() || it->is_null()) {
                    if (need) throw bad(std::string("no ") + key);
                    return std::string();
                }
                if (!it->is_string()) throw bad(std::string(key) + " is not text");
                return it->get<std::string>();
            };
            p.station = str("station", false);
            p.satellite = str("satellite", false);
            p.transmitter = str("transmitter", false);
            const auto id = e.find("norad_id");
            // A number written as 25544.0 is a float to the parser and is refused. The bounds
            // match the nine digits whole_number allows in a CSV.
            if (id == e.end() || !id->is_number_integer() || id->get<int64_t>() < 1 || id->get<int64_t>() > 999999999)
                throw bad("norad_id is not a catalogue number");
            p.norad_id = int(id->get<int64_t>());
            if (!plan_time(str("aos_utc", true), p.aos) || !plan_time(str("los_utc", true), p.los))
                throw bad("aos_utc or los_utc is not an ISO 8601 UTC time");
            if (!(p.aos < p.los)) throw bad("los_utc is not after aos_utc");
            out.push_back(std::move(p));
        }
    } else {
        std::string_view body = text;
        if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
        const std::vector<CsvRecord> recs = csv_records(body);
        const auto bad = [&](int line, const std::string& why) {
            return ModeInputError{file_name + ":" + std::to_string(line) + ": " + why};
        };
        if (recs.empty()) throw bad(1, "no header");
        std::vector<std::string> header = recs[0].fields;
        for (std::string& h : header) h = trim(h);
        const auto col = [&](const char* name) {
            const auto it = std::find(header.begin(), header.end(), name);
            return it == header.end() ? -1 : int(it - header.begin());
        };
        const int c_station = col("station"), c_sat = col("satellite"), c_id = col("norad_id"),
                  c_aos = col("aos_utc"), c_los = col("los_utc"), c_tx = col("transmitter");
        if (c_id < 0 || c_aos < 0 || c_los < 0)
            throw bad(recs[0].line, "the header must name the columns norad_id, aos_utc and los_utc");
        for (size_t i = 1; i < recs.size(); ++i) {
            const CsvRecord& r = recs[i];
            if (!r.fault.empty()) throw bad(r.line, r.fault);
            if (r.fields.size() == 1 && trim(r.fields[0]).empty()) continue;
            // Equal counts are what make the indexing in field() valid, as the column indexes are
            // all below header.size().
            if (r.fields.size() != header.size())
                throw bad(r.line, "the header has " + std::to_string(header.size()) + " fields, this line " +
                                      std::to_string(r.fields.size()));
            StationPass p;
            p.line = r.line;
            const auto field = [&](int c) { return c < 0 ? std::string() : trim(r.fields[size_t(c)]); };
            p.station = field(c_station);
            p.satellite = field(c_sat);
            p.transmitter = field(c_tx);
            if (!whole_number(field(c_id), p.norad_id) || p.norad_id < 1)
                throw bad(r.line, "norad_id is not a catalogue number");
            if (!plan_time(field(c_aos), p.aos) || !plan_time(field(c_los), p.los))
                throw bad(r.line, "aos_utc or los_utc is not an ISO 8601 UTC time");
            if (!(p.aos < p.los)) throw bad(r.line, "los_utc is not after aos_utc");
            out.push_back(std::move(p));
        }
    }
    // take_plan and current() use the front of the list as the next pass, so this order is
    // required. Passes with the same AOS stay in file order.
    std::stable_sort(out.begin(), out.end(), [](const StationPass& a, const StationPass& b) { return a.aos < b.aos; });
    return out;
}

// Reads frequencies written in the plan itself. "145.850-145.950/435.050-435.150 inverting" loses
// its last word and sets invert, splits at the slash into down and up, and each of those at its
// dash into low and high. "437.800" alone gives a low, a high of 0 and no uplink. On false, out is
// untouched and prepare() looks the text up in the transmitter list instead.
bool pass_transmitter(const std::string& text, Transmitter& out) {
    std::string t = trim(text);
    Transmitter tx;
    // The whole text becomes the description, by which radio_for() tells whether the radio link
    // must be made anew.
    tx.description = t;
    tx.alive = true;
    constexpr std::string_view kInverting = " inverting";
    if (t.size() > kInverting.size() && t.compare(t.size() - kInverting.size(), kInverting.size(), kInverting) == 0) {
        tx.invert = true;
        t = trim(t.substr(0, t.size() - kInverting.size()));
    }
    const size_t slash = t.find('/');
    const std::string down = t.substr(0, slash), up = slash == std::string::npos ? "" : t.substr(slash + 1);
    const auto band = [](const std::string& b, double& low, double& high) {
        const size_t dash = b.find('-');
        int64_t lo = 0, hi = 0;
        std::string why;
        if (!link::parse_frequency_mhz(trim(b.substr(0, dash)), lo, why)) return false;
        hi = lo;
        if (dash != std::string::npos && !link::parse_frequency_mhz(trim(b.substr(dash + 1)), hi, why)) return false;
        if (hi < lo) return false;
        low = double(lo);
        high = dash == std::string::npos ? 0 : double(hi);
        return true;
    };
    if (!band(down, tx.downlink_low_hz, tx.downlink_high_hz)) return false;
    if (slash != std::string::npos && !band(up, tx.uplink_low_hz, tx.uplink_high_hz)) return false;
    // A passband is both ways or neither.
    if ((tx.downlink_high_hz > 0) != (tx.uplink_high_hz > 0)) return false;
    if (tx.invert && !tx.is_linear()) return false;
    tx.type = tx.is_linear() ? "Transponder" : "Transmitter";
    out = tx;
    return true;
}

// Takes single frequencies: "145.990/437.800" gives both, "145.990" sets up_hz to 0. The results
// are stored at the end, so a failure changes neither.
bool transmitter_frequencies(const std::string& text, int64_t& down_hz, int64_t& up_hz) {
    const std::string t = trim(text);
    const size_t slash = t.find('/');
    std::string why;
    int64_t d = 0, u = 0;
    if (!link::parse_frequency_mhz(t.substr(0, slash), d, why)) return false;
    if (slash != std::string::npos && !link::parse_frequency_mhz(t.substr(slash + 1), u, why)) return false;
    down_hz = d;
    up_hz = u;
    return true;
}

// Works beside a running station without taking its lock, since write_atomically replaces the file
// in one piece.
int print_station_status(const std::string& data_dir, std::FILE* out, std::FILE* err) {
    const std::string path = in_folder(data_dir, kStationStatus);
    std::string text;
    const FileReadError e = read_whole_file(path, text);
    if (e.result != ReadResult::Ok) {
        std::fprintf(err, "zorp90: %s (is a station running on this data folder?)\n", read_error_text(e, path).c_str());
        return 1;
    }
    Json j;
    try {
        j = Json::parse(text);
    } catch (const std::exception& x) {
        std::fprintf(err, "zorp90: %s: not a status file: %s\n", path.c_str(), x.what());
        return 1;
    }
    const auto s = [&](const Json& v) { return v.is_string() ? v.get<std::string>() : v.is_null() ? "-" : v.dump(); };
    const auto pos = [&](const Json& v) {
        if (!v.is_object()) return std::string("-");
        char buf[64];
        std::snprintf(buf, sizeof buf, "az %.2f el %.2f", v.value("az", 0.0), v.value("el", 0.0));
        return std::string(buf);
    };
    const auto pass = [&](const Json& v) {
        if (!v.is_object()) return std::string("none");
        return s(v.value("satellite", Json())) + " (" + s(v.value("norad_id", Json())) + ") " +
               s(v.value("aos_utc", Json())) + " to " + s(v.value("los_utc", Json()));
    };
    std::string o;
    o += "station      " + s(j.value("station", Json())) + " (PID " + s(j.value("pid", Json())) + ")\n";
    o += "clock        " + s(j.value("time_utc", Json())) + "\n";
    o += "state        " + s(j.value("state", Json())) + "\n";
    o += "following    " + pass(j.value("following", Json())) + "\n";
    o += "commanded    " + pos(j.value("commanded", Json())) + "\n";
    o += "read back    " + pos(j.value("read_back", Json())) + "\n";
    o += "downlink     " + s(j.value("downlink_hz", Json())) + " Hz\n";
    o += "uplink       " + s(j.value("uplink_hz", Json())) + " Hz\n";
    o += "rotator      " + s(j.value("rotator", Json())) + "\n";
    o += "radio        " + s(j.value("radio", Json())) + "\n";
    o += "next pass    " + pass(j.value("next_pass", Json())) + "\n";
    o += "passes left  " + s(j.value("passes_left", Json())) + "\n";
    std::fputs(o.c_str(), out);
    return std::fflush(out) == 0 ? 0 : 1;
}

// ---- The station --------------------------------------------------------------------

namespace {

// A pass being worked: the plan's line, the satellite and its track.
struct Working {
    StationPass pass;
    std::unique_ptr<Propagator> model;
    std::vector<link::PassSample> track;
    link::PassPlan plan;  // how the rotator follows it
    std::optional<Transmitter> transmitter;  // the plan's; none: --downlink, --uplink
    bool started = false, turning = false;
    // What was sent during the pass, as the link sends it.
    int positions = 0;
    std::optional<link::AzEl> first, last;
    int64_t first_down = 0, last_down = 0, first_up = 0, last_up = 0;
    double worst_error = -1;  // against the position read back; -1: none read
};

// The order of the members matters: dir_ and err_ come before log_ and status_, whose construction
// uses them, and status_ comes last, so its thread ends while the rest still exists. The settings
// are held by reference and must outlive the station.
class UnattendedStation {
public:
    UnattendedStation(const StationSettings& s, std::string data_dir, Antenna antenna, std::FILE* out, std::FILE* err)
        : s_(s), dir_(std::move(data_dir)), antenna_(std::move(antenna)), err_(err),
          log_(out, err, in_folder(dir_, kStationLog)),
          clock_(s.clock ? mode_time(*s.clock, "--clock") : system_utc(), s.clock_rate) {}

    int run(const std::string& lock_note);

private:
    bool load_elements();
    bool load_plan(UtcTime now);
    bool auto_plan(UtcTime now);
    void take_plan(std::vector<StationPass> passes, UtcTime now, const char* source);
    bool prepare(Working& w, UtcTime now);
    Working* current(UtcTime now);
    void step(UtcTime now);
    void end_pass(Working& w, UtcTime now);
    void link_events(UtcTime now);
    void write_status(UtcTime now, const Working* w);
    double lead_s() const;
    void radio_for(const Working* w, UtcTime now);
    link::LinkConfig radio_config(const Working* w) const;

    const StationSettings& s_;
    std::string dir_;
    Antenna antenna_;
    std::FILE* err_;
    StationLog log_;
    StationClock clock_;
    std::vector<ElementSet> sets_;
    std::vector<Transmitter> transmitters_;  // the data folder's transmitter list, when it has one
    std::vector<StationPass> upcoming_;  // by AOS
    // Filled by current() ahead of the pass's AOS, so it may hold a pass still awaited.
    std::unique_ptr<Working> work_;
    std::unique_ptr<link::HamlibLink> link_;        // the rotator
    std::unique_ptr<link::HamlibLink> radio_;       // the radio, on the pass's transmitter
    std::string radio_key_;                         // the transmitter it was made for
    link::RadioPlan radio_plan_;
    bool radio_fresh_ = false;                      // not yet connected since it was made
    std::string rot_state_, rig_state_;
    // This class's own account of where the rotator was sent; empty before the first command.
    std::optional<link::AzEl> commanded_;
    int64_t down_hz_ = 0, up_hz_ = 0;
    UtcTime next_plan_;
    bool auto_ = false;
    bool stopped_ = false;
    StatusWriter status_{in_folder(dir_, kStationStatus), err_};
};

// The slower axis decides. With limits 0:360:90 and 6 degrees a second, azimuth needs 360/6 = 60 s
// and elevation 90/6 = 15 s, so the lead is 60 + 15 = 75 s.
double UnattendedStation::lead_s() const {
    // The longest turn there is, and room for the daemon to start it.
    return std::max((antenna_.limits.az_max - antenna_.limits.az_min) / antenna_.slew_az_deg_s,
                    antenna_.limits.el_max / antenna_.slew_el_deg_s) +
           15;
}

// The elements alone decide the result. A missing transmitter list is passed over in silence and a
// bad one is logged; either way the list read earlier, if any, stays in use.
bool UnattendedStation::load_elements() {
    // The transmitter list (from zorp90 update), read with the elements.
    const std::string path = in_folder(dir_, std::string(kTransmitterFile).c_str());
    std::string text;
    const FileReadError e = read_whole_file(path, text);
    if (e.result == ReadResult::Ok) {
        TransmitterList list = read_transmitter_list(text);
        if (list.ok)
            transmitters_ = std::move(list.transmitters);
        else
            log_.event(clock_.now(), "link", {{"message", path + ": " + list.error + "; not used"}});
    } else if (e.result != ReadResult::NotFound) {
        log_.event(clock_.now(), "link", {{"message", read_error_text(e, path) + "; not used"}});
    }
    try {
        sets_ = mode_elements(s_.inputs, dir_, err_);
        return true;
    } catch (const ModeInputError& e) {
        log_.event(clock_.now(), "plan_failed", {{"why", e.message}});
        return false;
    }
}

void UnattendedStation::take_plan(std::vector<StationPass> passes, UtcTime now, const char* source) {
    // The lines of this antenna; a plan of one station is this antenna's.
    std::vector<std::string> names;
    for (const StationPass& p : passes)
        if (std::find(names.begin(), names.end(), p.station) == names.end()) names.push_back(p.station);
    // With one name in the plan, whatever it is, every line is this antenna's. With "north" and
    // "south", an antenna called north takes its own and counts the others; lines without a
    // station count as a name of their own.
    const bool all = names.size() <= 1;
    size_t other = 0, over = 0;
    std::vector<StationPass> mine;
    for (StationPass& p : passes) {
        if (!all && p.station != antenna_.name) {
            ++other;
            continue;
        }
        // Drops passes already over and those that begin before the pass in work ends: with its
        // LOS at 12:10, an AOS of 12:08 goes and one of 12:10 stays. This also removes the pass in
        // work itself when a new plan lists it again.
        if (p.los < now || (work_ && p.aos < work_->pass.los)) {
            ++over;
            continue;
        }
        mine.push_back(std::move(p));
    }
    Json f;
    f["source"] = source;
    f["station"] = antenna_.name;
    f["passes"] = mine.size();
    f["other_stations"] = other;
    f["over"] = over;
    if (!mine.empty()) f["first_aos_utc"] = format_iso8601(mine.front().aos, 0);
    log_.event(now, "plan_loaded", f);
    upcoming_ = std::move(mine);
}

bool UnattendedStation::load_plan(UtcTime now) {
    std::string text;
    const FileReadError e = read_whole_file(s_.plan, text);
    try {
        if (e.result != ReadResult::Ok) throw ModeInputError{read_error_text(e, s_.plan)};
        take_plan(read_station_plan(text, s_.plan), now, s_.plan.c_str());
        return true;
    } catch (const ModeInputError& x) {
        log_.event(now, "plan_failed", {{"why", x.message}});
        return false;
    }
}

// Plans the coming day for this antenna alone. A ModeInputError on the way leaves the queue as it
// was, so the station goes on with its former plan until the next try. The elements are read again
// each time, so updated ones come into use without a restart.
bool UnattendedStation::auto_plan(UtcTime now) {
    const std::string file = s_.priorities.empty() ? in_folder(dir_, kStationPriorities) : s_.priorities;
    try {
        std::string text;
        const FileReadError e = read_whole_file(file, text);
        if (e.result != ReadResult::Ok) throw ModeInputError{read_error_text(e, file)};
        std::vector<PriorityEntry> prios;
        try {
            prios = read_priorities(text, file);
        } catch (const std::runtime_error& x) {
            throw ModeInputError{x.what()};
        }
        if (!load_elements()) return false;
        ScheduleSettings ss;
        ss.priorities_file = file;
        ss.min_elevation = s_.min_elevation;
        const std::vector<Antenna> one = {antenna_};
        // The rotator is taken until the pass in work ends: at 12:00 with a LOS of 12:40,
        // candidates are sought from 12:40 to 12:00 the next day.
        const UtcTime from = work_ ? std::max(now, work_->pass.los) : now;
        const auto cands = schedule_candidates(sets_, prios, one, from, add_seconds(now, 86400), ss,
                                               s_.inputs.model, err_);
        const Schedule plan = plan_schedule(cands, one, ss, err_);
        std::vector<StationPass> passes;
        for (const PlannedPass& p : plan.passes)
            passes.push_back({p.station, p.satellite, p.transmitter, p.norad_id, p.aos, p.los, 0});
        take_plan(std::move(passes), now, "auto");
        return true;
    } catch (const ModeInputError& x) {
        log_.event(now, "plan_failed", {{"why", x.message}});
        return false;
    }
}

// Fills in the model, the track, the rotator's plan and the transmitter. False, with pass_skipped
// logged, when the pass has no element set or the elements fail somewhere along it; a transmitter
// that is not found does not fail the pass.
bool UnattendedStation::prepare(Working& w, UtcTime now) {
    const StationPass& p = w.pass;
    const ElementSet* set = nullptr;
    // There is no break, so when a catalogue number occurs twice the last set is used.
    for (const ElementSet& e : sets_)
        if (e.catalog_number == p.norad_id) set = &e;
    const auto skip = [&](const std::string& why) {
        Json f = pass_json(p);
        if (p.line) f["plan_line"] = p.line;
        f["why"] = why;
        log_.event(now, "pass_skipped", f);
        return false;
    };
    if (!set) return skip("no element set for catalogue number " + std::to_string(p.norad_id));
    w.model = make_propagator(s_.inputs.model, *set);
    const double duration = seconds_between(p.aos, p.los);
    // About 300 steps a pass, each of 1 to 60 s: a pass of 600 s gets 2 s, one of 120 s would get
    // 0.4 and is raised to 1.
    const double step = std::clamp(duration / 300.0, 1.0, 60.0);
    for (double t = 0;; t += step) {
        // The last sample falls on LOS itself whatever the step: 10.5 s in steps of 1 gives 0 to
        // 10 and then 10.5.
        const bool last = t >= duration;
        const UtcTime at = last ? p.los : add_seconds(p.aos, t);
        const FixedState st = w.model->fixed_at(at);
        if (st.status != ModelStatus::Ok)
            return skip(std::string("the elements fail at ") + format_iso8601(at, 0) + ": " + st.reason);
        const Topocentric look = look_angles(antenna_.observer, st.earth_fixed);
        w.track.push_back({clock_seconds(at), look.azimuth_deg, look.elevation_deg});
        if (last) break;
    }
    // The rotator starts the pass near where it waits, as the link does.
    const double near = s_.park ? s_.park->az : commanded_ ? commanded_->az : kNaN;
    w.plan = link::plan_pass(w.track, antenna_.limits, near);
    // The pass's transmitter: frequencies as written, or the list's
    // transmitter whose description has the word (or its first transponder,
    // else transmitter, when the plan names none and no --downlink is given).
    Transmitter tx;
    // Tried as frequencies first, then as words to look up. With nothing found w.transmitter stays
    // empty and radio_config() passes on just the frequencies of the options.
    if (!p.transmitter.empty() && pass_transmitter(p.transmitter, tx)) {
        w.transmitter = tx;
    } else if (!p.transmitter.empty() || (!s_.downlink_hz && !s_.uplink_hz)) {
        std::string why;
        if (const Transmitter* t = pick_transmitter(transmitters_, p.norad_id, p.transmitter, why)) {
            w.transmitter = *t;
        } else if (!p.transmitter.empty()) {
            log_.event(now, "link", {{"message", p.satellite + ": transmitter \"" + p.transmitter + "\": " +
                                                     (transmitters_.empty() ? "no transmitter list (zorp90 update)"
                                                                            : why) +
                                                     "; --downlink and --uplink are used"}});
        }
    }
    return true;
}

// Gives the pass in work, or takes the next from the queue when the slot is free. That may be
// hours before its AOS, so that step() can turn the rotator in time. Passes that have ended
// meanwhile are dropped without an event, those prepare() refuses with one. Null means that
// nothing is left in the queue.
Working* UnattendedStation::current(UtcTime now) {
    while (!work_ && !upcoming_.empty()) {
        auto w = std::make_unique<Working>();
        w->pass = upcoming_.front();
        upcoming_.erase(upcoming_.begin());
        if (w->pass.los < now) continue;
        if (prepare(*w, now)) work_ = std::move(w);
    }
    return work_.get();
}

// Logs and nothing more; the caller clears work_. run() also calls it for a pass that a signal
// cuts short, so the last values need not be those at LOS.
void UnattendedStation::end_pass(Working& w, UtcTime now) {
    Json f = pass_json(w.pass);
    f["positions_sent"] = w.positions;
    f["first_position"] = azel_json(w.first);
    f["last_position"] = azel_json(w.last);
    f["downlink_hz"] = w.first_down ? Json::array({w.first_down, w.last_down}) : Json(nullptr);
    f["uplink_hz"] = w.first_up ? Json::array({w.first_up, w.last_up}) : Json(nullptr);
    f["worst_error_deg"] = w.worst_error >= 0 ? Json(round2(w.worst_error)) : Json(nullptr);
    f["then"] = s_.park ? "park" : "wait";
    log_.event(now, "pass_end", f);
}

void UnattendedStation::link_events(UtcTime now) {
    for (const std::string& m : link_->take_messages()) log_.event(now, "link", {{"message", m}});
    if (radio_)
        for (const std::string& m : radio_->take_messages()) log_.event(now, "link", {{"message", m}});
    // "ROT --" / "RIG --" while not connected; anything else is connected.
    const auto watch = [&](const std::string& state, std::string& last, const char* device) {
        // An empty status is passed over. Otherwise events come on changes: down, up, up, down
        // from the start gives nothing, daemon_back, nothing, daemon_lost. The field "first" is
        // true when the first status seen is already up.
        if (state.empty()) return;
        const std::string st = state.size() >= 6 && state.compare(3, 3, " --") == 0 ? "down" : "up";
        if (st == last) return;
        if (st == "up")
            log_.event(now, "daemon_back", {{"device", device}, {"first", last.empty()}});
        else if (!last.empty())
            log_.event(now, "daemon_lost", {{"device", device}});
        last = st;
    };
    watch(link_->rotator_status(), rot_state_, "rotator");
    if (radio_) {
        const std::string st = radio_->radio_status();
        const bool down = st.size() >= 6 && st.compare(3, 3, " --") == 0;
        // A remade radio link begins unconnected by the station's own doing. It is not watched
        // until its status first differs from "RIG --", so a change of transmitter does not log a
        // daemon_lost.
        if (radio_fresh_ && !down) radio_fresh_ = false;  // a new link's connection, not a daemon back
        if (!radio_fresh_) watch(st, rig_state_, "radio");
    }
}

link::LinkConfig UnattendedStation::radio_config(const Working* w) const {
    link::LinkConfig c;
    c.radio = s_.radio;
    c.downlink_hz = s_.downlink_hz;
    c.uplink_hz = s_.uplink_hz;
    if (w) c.transmitter = w->transmitter;
    return c;
}

// The radio's link is made anew when a pass on another transmitter comes
// (the link tunes one transmitter or transponder); the rotator's is kept.
void UnattendedStation::radio_for(const Working* w, UtcTime now) {
    if (!s_.radio) return;
    const std::string key = w && w->transmitter ? w->transmitter->description : "";
    // The link is kept for the same transmitter, and also while no pass is in work. Without a
    // transmitter the key is empty and stands for the frequencies of the options.
    if (radio_ && (key == radio_key_ || !w)) return;
    if (radio_) {
        radio_->close();
        // The messages are held by the link and would be lost when radio_ is replaced below.
        for (const std::string& m : radio_->take_messages()) log_.event(now, "link", {{"message", m}});
    }
    // The plan and the link are made from the same config, so the frequencies step() reports start
    // from the nominal ones the link was given.
    const link::LinkConfig c = radio_config(w);
    radio_plan_ = link::plan_radio(c);
    radio_ = std::make_unique<link::HamlibLink>(c);
    radio_key_ = key;
    radio_fresh_ = !rig_state_.empty();
}

// One round: settle the pass, set up the radio, build the reading, choose the target, update the
// links. radio_for() must come before the frequencies, which are worked out from radio_plan_, and
// link_events() after the updates, to log what they brought.
void UnattendedStation::step(UtcTime now) {
    Working* w = current(now);
    if (w && w->pass.los < now) {
        end_pass(*w, now);
        work_.reset();
        w = current(now);
    }
    radio_for(w, now);
    link::LinkReading r;
    r.clock_s = clock_seconds(now);
    const link::RotatorLimits& lim = antenna_.limits;
    std::optional<link::AzEl> target;
    if (!w) {
        // Nothing to follow: parked (with a park position) or left.
        r.az_deg = 0;
        r.el_deg = -90;
        r.range_rate_km_s = kNaN;
        if (s_.park) target = link::AzEl{link::azimuth_in_limits(s_.park->az, lim, s_.park->az), s_.park->el};
    } else {
        const FixedState st = w->model->fixed_at(now);
        const Topocentric look = look_angles(antenna_.observer, st.earth_fixed);
        r.az_deg = look.azimuth_deg;
        r.el_deg = look.elevation_deg;
        r.range_rate_km_s = look.range_rate_km_s;
        r.up = !(now < w->pass.aos);
        r.pass = w->track;
        if (!r.up) {
            r.rise_known = true;
            r.rise_clock_s = clock_seconds(w->pass.aos);
            r.rise_az_deg = w->track.front().az;
            // el below 0 keeps the radio quiet until the rise.
            r.el_deg = std::min(r.el_deg, -0.01);
        } else {
            // A pass under way is not handed over as below the horizon: -0.02 computed at its edge
            // becomes 0.
            r.el_deg = std::max(r.el_deg, 0.0);
        }
        const double near = commanded_ ? commanded_->az : kNaN;
        // Matters with a park position, where the rotator stays until lead_s() before AOS. Without
        // one it turns to the rise as soon as the pass is taken and waits there.
        const bool soon = r.rise_clock_s - r.clock_s <= lead_s();
        if (r.up) {
            target = link::point_in_pass(w->plan, r.clock_s, r.az_deg, r.el_deg, lim, near);
        } else if (!s_.park || soon) {
            target = link::point_at_rise(w->plan, r.rise_az_deg, lim, near);
            if (!w->turning) {
                w->turning = true;
                Json f = pass_json(w->pass);
                const link::AzEl to = link::round_to_command(*target, lim);
                f["to"] = azel_json(to);
                f["seconds_to_aos"] = std::nearbyint(seconds_between(now, w->pass.aos));
                // Needs a known starting position. From azimuth 100 to 220 and elevation 0 to 30
                // at 6 degrees a second it is max(20, 5) = 20 s.
                if (commanded_)
                    f["turn_s"] = std::nearbyint(std::max(std::fabs(to.az - commanded_->az) / antenna_.slew_az_deg_s,
                                                          std::fabs(to.el - commanded_->el) / antenna_.slew_el_deg_s));
                log_.event(now, "turning", f);
            }
        } else {
            target = link::AzEl{link::azimuth_in_limits(s_.park->az, lim, s_.park->az), s_.park->el};
        }
        if (r.up && !w->started) {
            w->started = true;
            Json f = pass_json(w->pass);
            // commanded_ is updated further down, so here it still tells where the rotator waited.
            f["rotator_from"] = azel_json(commanded_);
            // True for a pass joined more than 5 s after its AOS, as when the station is started
            // during it.
            f["begun"] = seconds_between(w->pass.aos, now) > 5;
            log_.event(now, "pass_start", f);
        }
        if (r.up) {
            // What the link tunes: the plan's nominal frequencies, shifted.
            down_hz_ = radio_plan_.downlink_hz ? link::doppler_downlink_hz(radio_plan_.downlink_hz, r.range_rate_km_s) : 0;
            up_hz_ = radio_plan_.uplink_hz ? link::doppler_uplink_hz(radio_plan_.uplink_hz, r.range_rate_km_s) : 0;
            // These figures serve the log and the status; the link gets the reading, not them.
            // Without a radio nothing is tuned, so both are 0.
            if (!s_.radio) down_hz_ = up_hz_ = 0;
            if (down_hz_ && !w->first_down) w->first_down = down_hz_;
            if (down_hz_) w->last_down = down_hz_;
            if (up_hz_ && !w->first_up) w->first_up = up_hz_;
            if (up_hz_) w->last_up = up_hz_;
        } else {
            down_hz_ = up_hz_ = 0;
        }
    }
    if (target) {
        const link::AzEl c = link::round_to_command(*target, lim);
        // Compared with the last command, not the last target, so small moves add up: at a
        // threshold of 0.5 and 0.2 degrees a step, the third step, at 0.6, counts. The 1e-9 lets
        // through a difference meant to equal the threshold, since 0.3 - 0.2 in doubles falls just
        // short of 0.1.
        const bool moved = !commanded_ || std::max(std::fabs(c.az - commanded_->az), std::fabs(c.el - commanded_->el)) >=
                                              s_.threshold_deg - 1e-9;
        if (moved) {
            commanded_ = c;
            // Turning to the rise and parking change commanded_ but not the figures of the pass.
            if (w && r.up && s_.rotator) {
                ++w->positions;
                if (!w->first) w->first = c;
                w->last = c;
            }
        }
    }
    if (w) {
        link_->update(r);
        if (radio_) radio_->update(r);
    } else {
        link_->idle(r.clock_s);
        if (radio_) radio_->idle(r.clock_s);
    }
    // How far the rotator is from where it was sent, as it reads back.
    if (w && r.up && commanded_) {
        // Without a reading worst_error keeps its value; one still at -1 is logged as null by
        // end_pass().
        if (const auto back = link_->read_back())
            w->worst_error = std::max(w->worst_error, std::max(std::fabs(back->az - commanded_->az),
                                                               std::fabs(back->el - commanded_->el)));
    }
    link_events(now);
}

// print_station_status looks these keys up by name, so a key renamed here must be renamed there.
void UnattendedStation::write_status(UtcTime now, const Working* w) {
    Json j;
    j["time_utc"] = format_iso8601(now, 0);
    j["pid"] = ::getpid();
    j["station"] = antenna_.name;
    const bool up = w && !(now < w->pass.aos);
    // The order of the tests matters: stopped_ overrides the rest, and turning and waiting are
    // told apart only before AOS.
    j["state"] = stopped_ ? "stopped" : !w ? "idle" : up ? "following" : w->turning ? "turning" : "waiting";
    j["following"] = up ? pass_json(w->pass) : Json(nullptr);
    j["commanded"] = azel_json(commanded_);
    j["read_back"] = azel_json(link_ ? link_->read_back() : std::nullopt);
    j["downlink_hz"] = down_hz_ ? Json(down_hz_) : Json(nullptr);
    j["uplink_hz"] = up_hz_ ? Json(up_hz_) : Json(nullptr);
    j["rotator"] = s_.rotator ? Json(link_->rotator_status()) : Json(nullptr);
    j["radio"] = radio_ ? Json(radio_->radio_status()) : Json(nullptr);
    // Before its AOS the pass in work is itself the next one; afterwards the front of the queue
    // is. With one pass under way and two queued, passes_left is 3.
    const StationPass* next = w && !up ? &w->pass : !upcoming_.empty() ? &upcoming_.front() : nullptr;
    j["next_pass"] = next ? pass_json(*next) : Json(nullptr);
    j["passes_left"] = upcoming_.size() + (w ? 1 : 0);
    j["plan"] = s_.plan;
    status_.post(j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

// Returns 0 at the end of a plan, 1 when the elements or a plan file cannot be used at the start,
// and 128 plus the signal's number when stopped by one.
int UnattendedStation::run(const std::string& lock_note) {
    UtcTime now = clock_.now();
    Json f;
    f["pid"] = ::getpid();
    f["station"] = antenna_.name;
    f["plan"] = s_.plan;
    f["clock_rate"] = clock_.rate();
    if (!lock_note.empty()) f["note"] = lock_note;
    log_.event(now, "start", f);
    auto_ = s_.plan == "auto";
    // The result is not looked at: a failure is logged and the loop tries again an hour later. A
    // plan file is read this once, so its failure ends the run.
    if (auto_) {
        auto_plan(now);
        next_plan_ = add_seconds(now, 3600);
    } else {
        if (!load_elements() || !load_plan(now)) {
            log_.event(now, "stop", {{"status", 1}});
            return 1;
        }
    }
    link::LinkConfig config;
    config.rotator = s_.rotator;
    config.limits = antenna_.limits;
    config.threshold_deg = s_.threshold_deg;
    config.park = s_.park;
    config.park_lead_s = lead_s();
    link_ = std::make_unique<link::HamlibLink>(config);

    // A step every so often on the station's clock (at most a second of it),
    // and never slower than 20 a second of real time.
    const double real_step = std::clamp(0.5 / clock_.rate(), 0.005, 0.05);
    // Set two seconds back so that the first round writes a status at once.
    auto last_status = std::chrono::steady_clock::now() - std::chrono::seconds(2);
    int status = 0;
    for (;;) {
        // Looked at between steps, so a signal does not cut a step in two. SIGTERM, 15, gives 143
        // and SIGINT, 2, gives 130.
        if (g_signal) {
            status = 128 + g_signal;
            break;
        }
        now = clock_.now();
        // The hour is one of the station's clock: at rate 60 the plan is made anew each real
        // minute.
        if (auto_ && !(now < next_plan_)) {
            auto_plan(now);
            next_plan_ = add_seconds(now, 3600);
        }
        step(now);
        const auto real = std::chrono::steady_clock::now();
        // Real seconds, not the station's, so a fast clock does not multiply the disk writes.
        if (real - last_status >= std::chrono::seconds(1)) {
            write_status(now, work_.get());
            last_status = real;
        }
        // Checked after step(), which has logged the end of the last pass by then. An automatic
        // plan may be empty now and filled later, so it does not end the loop.
        if (!auto_ && !work_ && upcoming_.empty()) {
            log_.event(now, "plan_done");
            break;
        }
        // At rate 1 the 0.5 s is cut to 0.05; at rate 60 it is 0.5/60, about 8 ms, which is half a
        // second of the station's time.
        std::this_thread::sleep_for(std::chrono::duration<double>(real_step));
    }
    now = clock_.now();
    // Closed before the messages are taken, so that whatever closing reports reaches the log too.
    link_->close();
    for (const std::string& m : link_->take_messages()) log_.event(now, "link", {{"message", m}});
    if (radio_) {
        radio_->close();
        for (const std::string& m : radio_->take_messages()) log_.event(now, "link", {{"message", m}});
    }
    stopped_ = true;
    if (status) {
        Working* w = work_.get();
        // A pass begun gets its pass_end and leaves the slot, so the final status no longer counts
        // it; a pass still awaited stays and is shown as the next one.
        if (w && w->started) end_pass(*w, now);
        if (w && w->started) work_.reset();
        down_hz_ = up_hz_ = 0;
    }
    // Taken from the settings, not read back: the final status and the stop event tell the
    // position set for parking.
    if (s_.park && s_.rotator) commanded_ = link::round_to_command(*s_.park, antenna_.limits);
    write_status(now, work_.get());
    status_.finish();  // the last state on the disk before the last line
    Json last;
    last["status"] = status;
    if (status) last["signal"] = status == 128 + SIGTERM ? "SIGTERM" : status == 128 + SIGINT ? "SIGINT" : "signal";
    last["parked"] = s_.park && s_.rotator ? Json(azel_json(commanded_)) : Json(nullptr);
    log_.event(now, "stop", last);
    return status;
}

}  // namespace

int run_station(const StationSettings& s, std::FILE* out, std::FILE* err) {
    // Written as a negation so that NaN is refused too.
    if (!(s.clock_rate > 0)) throw UsageError{"--clock-rate must be above 0"};
    if (!s.inputs.sats.empty()) throw UsageError{"the station's satellites are those of its plan"};
    if (!s.status && s.plan.empty()) throw UsageError{"give --plan FILE or --plan auto (or --status)"};
    try {
        const std::string data_dir = mode_data_folder(s.inputs, err);
        if (s.status) return print_station_status(data_dir, out, err);
        std::vector<Antenna> antennas = read_antennas(s.inputs, data_dir);
        Antenna antenna;
        if (!s.antenna.empty()) {
            const auto it = std::find_if(antennas.begin(), antennas.end(),
                                         [&](const Antenna& a) { return a.name == s.antenna; });
            if (it == antennas.end()) throw UsageError{"--antenna \"" + s.antenna + "\": no such station"};
            antenna = *it;
        } else if (antennas.size() == 1) {
            antenna = antennas.front();
        } else {
            throw UsageError{"the stations file has " + std::to_string(antennas.size()) +
                             " stations; --antenna NAME chooses this one"};
        }
        // The options override the stations file, and lead_s() and the rotator's link then reckon
        // with the new values.
        if (s.limits) antenna.limits = *s.limits;
        if (s.slew_az) antenna.slew_az_deg_s = *s.slew_az;
        if (s.slew_el) antenna.slew_el_deg_s = *s.slew_el;

        // Declared before the station and so destroyed after it: the folder stays locked until the
        // log is closed and the status thread has ended.
        StationLock lock;
        std::string message, note;
        if (!lock.take(in_folder(data_dir, kStationLock), message, note)) {
            std::fprintf(err, "zorp90: %s\n", message.c_str());
            return 1;
        }
        // Cleared before the handlers are set, so that a signal caught from then on is kept. sa
        // has no SA_RESTART, so a blocking call may return EINTR, which write_atomically retries.
        g_signal = 0;
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
        UnattendedStation station(s, data_dir, antenna, out, err);
        return station.run(note);
    } catch (const ModeInputError& e) {
        std::fprintf(err, "zorp90: %s\n", e.message.c_str());
        return 1;
    }
}

}  // namespace zorp

// The pictures of `zorp90 passes`: sky plots of the listed passes and a
// timeline, to a file (--plot) or into the terminal (--sky). Both collect
// the passes as the output writes them (a PassSink).
#pragma once
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/modes.h"
#include "formats/plots.h"
#include "frontends/terminal.h"

namespace zorp {

// The sky plot of one pass: the track sampled from the model every
// `step_s` seconds from AOS to LOS (and at both, and at the culmination),
// each point's lighting from the Sun at that moment.
SkyPlotPass sky_plot_pass(const Propagator& model, const Observer& station, const std::string& satellite,
                          const std::string& station_name, const Pass& p, double min_elevation_deg,
                          const HorizonMask& mask = {}, double step_s = 10);

// The spans of [from, to) in which the Sun stands below -6 degrees (civil
// twilight's end) at the station, to a minute.
std::vector<std::pair<UtcTime, UtcTime>> night_spans(const Observer& station, UtcTime from, UtcTime to);

// "HH:MM[:SS]" in the time zone of the environment (TZ).
std::string local_time_label(UtcTime t, bool with_seconds);

// The timeline of a plan (zorp90 schedule --plot): a row for each antenna,
// a bar for each candidate pass with its satellite's name, the passes taken
// solid and the others hollow, the night at the first antenna's station.
struct PlanBar {
    int antenna = 0;  // index into the antennas' names
    std::string satellite;
    UtcTime aos, los;
    double max_elevation_deg = 0;
    bool taken = false;
};
TimelineInput plan_timeline(const std::vector<std::string>& antennas, const std::vector<PlanBar>& bars, UtcTime from,
                            UtcTime to, const Observer* first_station);

// Collects the first `limit` passes for sky plots and every pass for the
// timeline; write() draws the file.
class PlotCollector final : public PassSink {
public:
    PlotCollector(std::string path, int limit, bool local_time)
        : path_(std::move(path)), limit_(limit), local_time_(local_time) {}
    void begin(UtcTime from, UtcTime to, const std::vector<std::string>& station_names,
               const std::vector<Observer>& stations, const std::vector<HorizonMask>& masks,
               double min_elevation_deg) override;
    void pass(const Propagator& model, const ElementSet& sat, const Pass& p,
              const std::vector<std::string>& fields) override;
    // Writes the picture; false with the message on err.
    bool write(std::FILE* err) const;

private:
    std::string path_;
    int limit_;
    bool local_time_;
    std::vector<std::string> station_names_;
    std::vector<Observer> stations_;
    std::vector<HorizonMask> masks_;
    double min_elevation_ = 0;
    std::vector<SkyPlotPass> plots_;
    TimelineInput timeline_;
};

// Prints each pass's sky plot into the terminal with its line of numbers
// under it, as the passes come.
class SkyPrinter final : public PassSink {
public:
    SkyPrinter(InlinePictures terminal, bool local_time, std::FILE* out)
        : terminal_(terminal), local_time_(local_time), out_(out) {}
    void begin(UtcTime from, UtcTime to, const std::vector<std::string>& station_names,
               const std::vector<Observer>& stations, const std::vector<HorizonMask>& masks,
               double min_elevation_deg) override;
    void pass(const Propagator& model, const ElementSet& sat, const Pass& p,
              const std::vector<std::string>& fields) override;

private:
    InlinePictures terminal_;
    bool local_time_;
    std::FILE* out_;
    std::vector<std::string> station_names_;
    std::vector<Observer> stations_;
    std::vector<HorizonMask> masks_;
    double min_elevation_ = 0;
    int count_ = 0;
};

}  // namespace zorp

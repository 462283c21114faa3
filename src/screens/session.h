// What the classic screens work on: the session's data read at start-up (the
// catalogue, the station), the report channel they print through, and where
// control goes from one screen to the next.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/classic_clock.h"
#include "core/elements.h"
#include "core/propagator.h"
#include "core/station.h"
#include "formats/data_files.h"
#include "formats/selection.h"
#include "formats/text_writer.h"
#include "pc/pc.h"
#include "pc/printer.h"
#include "screens/paging.h"

namespace zorp {

// Where control goes next: each screen names the next one to enter.
enum class Next {
    StationRefreshAndMenu,
    MainMenu,
    PredictionDialogue,
    PredictionReport,
    RealtimeTracking,
    ShowElements,
    EditStation,
    End,
};

// One satellite of the catalogue.
struct Satellite {
    ElementSet elements;                // elements.name is the name line as read
    std::unique_ptr<Propagator> model;  // the orbit model the screens use
    int32_t beacon_mhz = 0;             // changed by the prediction report

    const std::string& sat_name() const { return elements.name; }
    const ClassicElements& classic() const { return elements.classic; }
};

// The satellites read at start-up, numbered from 1 in file order.
struct Catalogue {
    std::vector<Satellite> sats;
    int count() const { return int(sats.size()); }
    Satellite& at(int sat) { return sats[size_t(sat - 1)]; }
    const Satellite& at(int sat) const { return sats[size_t(sat - 1)]; }
};

// Builds the catalogue's satellites from element sets, each with its model.
Catalogue make_catalogue(std::vector<ElementSet> sets, ModelKind model = ModelKind::Classic);

// The satellite an answer names, by the selection rules of
// formats/selection.h (NameRule::ExactName: the trimmed name alone, case
// aside): its number from 1, 0 when it names none or several (`choice`, when
// given, says which). A name several satellites share counts once: the first.
int choose_satellite(const Catalogue& cat, std::string_view answer, NameRule rule = NameRule::Designations,
                     SatelliteChoice* choice = nullptr);

// The session's data: where the files are, and what start-up read from them.
struct SessionData {
    DataPaths paths;
    Catalogue cat;
    Station station;
    std::string station_title;  // recomputed at every station refresh
    ClassicStation site;        // likewise: where the models observe from
    ModelKind model = ModelKind::Classic;  // the orbit model of the screens
    // The satellite the rotator and radio follow first (its trimmed upper-case name).
    std::string follow_name;
    // Lines start-up shows first (the data folder made on first use).
    std::vector<std::string> startup_notes;
    // Element sets older than this many days now are counted in a start-up warning.
    double max_age_days = 14;
    // The followed satellite when the screens' 17 do not hold it (from the
    // update's catalogue); null when they do.
    std::unique_ptr<Satellite> follow_extra;
};

// The report channel: the printer or the screen, opened by the prediction
// dialogue and kept open between inquiries, with its page counter.
struct ReportChannel {
    Output out;              // where the report's print lists go
    PrinterChannel printer;  // behind "prn:"
    std::unique_ptr<PagedScreen> pager;  // behind "scrn:": the report pauses before lines are lost
    bool open = false;
    bool is_printer = false;
    int16_t page_number = 0;  // never reset: page numbers continue between inquiries
};

}  // namespace zorp

// Start-up, the station refresh, the main menu and its two small screens.
#pragma once
#include "screens/program.h"

namespace zorp {

// Reads the catalogue and the station through the app's files, shows what
// start-up says, builds the map icons.
Next program_start(Program& p);
Next station_refresh_and_menu(SessionData& d);
Next main_menu(Pc& pc);

// The element display of the menu choice "S".
struct ElementsScreen {
    Pc& pc;
    const Catalogue& cat;
};
Next show_elements(const ElementsScreen& p);

// The ground station editor of the menu choice "G": it saves the station
// through the app's files.
struct StationScreen {
    Pc& pc;
    Station& station;
    ProgramFiles& files;
};
Next edit_station(const StationScreen& p);

// Builds the two map icons on the graphics screen.
void build_icons(Pc& pc, MapIcons& icons);

}  // namespace zorp

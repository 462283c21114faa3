// Start-up, the station refresh and the main menu.
#pragma once
#include "screens/program.h"

namespace zorp {

Next program_start(Program& p);
Next station_refresh_and_menu(Program& p);
Next main_menu(Program& p);
// The element display of the menu choice "S".
Next show_elements(Program& p);
// The ground station editor of the menu choice "G".
Next edit_station(Program& p);

// Builds the two map icons on the graphics screen.
void build_icons(Pc& pc, MapIcons& icons);

}  // namespace zorp

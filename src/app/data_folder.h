// Where the data files are: -C DIR; else the current folder when it holds an
// element or station file (the classic way); else the user's data folder
// ($XDG_DATA_HOME/zorp90, or ~/.local/share/zorp90), made on first use and
// filled with the bundled sample files.
#pragma once
#include <string>

namespace zorp {

struct DataFolder {
    std::string dir;     // "" = the current folder
    std::string notice;  // a start-up line when the folder was made now
    std::string error;   // why no data folder could be had (fatal)
};

struct DataFolderPlaces {
    std::string option_dir;     // -C, or ""
    std::string xdg_data_home;  // $XDG_DATA_HOME, or ""
    std::string home;           // $HOME, or ""
    std::string sample_dir;     // the bundled sample files ("" when none found)
};

DataFolder choose_data_folder(const DataFolderPlaces& places);

// The bundled sample files: ../share/zorp90/sample beside the program's bin/
// folder, else (a program run from its build tree) the source tree's sample/.
std::string bundled_sample_dir();

}  // namespace zorp

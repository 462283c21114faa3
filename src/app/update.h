// `zorp90 update`: current element sets and transmitter lists fetched from
// the sources of the data folder's ZORP.SRC (or the URLs given), merged into
// the catalogue (catalogue.tle: the newest set of each catalogue number) and
// the transmitter list (transmitters.json); then ZORP.TLE's sets renewed in
// place, or chosen anew with --watch. A response that does not read as what
// it should be changes no file. Each file is replaced whole (a temporary
// file, synced, renamed over it).
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "app/fetch.h"

namespace zorp {

inline constexpr const char* kUpdateStateFile = "update-state.json";

struct UpdateOptions {
    std::string data_dir;             // the data folder ("" = the current folder)
    std::vector<std::string> urls;    // "" = the sources of ZORP.SRC
    std::vector<std::string> watch;   // selections for a new ZORP.TLE
    FetchLimits limits;
};

// Runs the update; messages go to out (what was fetched and written) and err
// (what failed). Returns 0 when every source was fetched or not modified, 1
// when any failed (the others are still used) or a file cannot be written,
// 2 when --watch names nothing or too much.
int run_update(const UpdateOptions& o, std::FILE* out, std::FILE* err);

// Why a fetched body is no good as element sets or a transmitter list ("" when
// it is good); for the tests.
std::string html_page_reason(const std::string& body);

}  // namespace zorp

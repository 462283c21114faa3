// The update's list of sources (the data folder's ZORP.SRC): one source a
// line, a URL, then optionally its kind ("elements" or "transmitters") and a
// name (the rest of the line); '#' starts a comment, blank lines are skipped.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zorp {

inline constexpr std::string_view kSourceFile = "ZORP.SRC";

enum class SourceKind {
    Guess,         // none given: the content decides
    Elements,      // element sets (element lines or OMM)
    Transmitters,  // a transmitter list (JSON)
};

struct Source {
    std::string url;
    SourceKind kind = SourceKind::Guess;
    std::string name;  // "" = none given (the URL names it)
    int line = 0;      // line in the list, from 1 (0 for one from the command line)
    // The name if given, else the URL.
    const std::string& label() const { return name.empty() ? url : name; }
};

struct SourceList {
    std::vector<Source> sources;
    std::vector<std::string> errors;  // "ZORP.SRC:3: ..." for each line not taken
};

// The schemes a source may have: http, https and file (case aside).
bool is_source_url(std::string_view url);

// Reads the content of a source list; file_name only names it in the errors.
SourceList read_source_list(std::string_view content, std::string_view file_name);

// A source given on the command line: "URL" alone (the kind is guessed).
Source source_from_argument(std::string_view url);

}  // namespace zorp

// Element files as the element services hand them out: NORAD element lines
// (three-line sets with names, two-line sets without, mixed) and the Orbit
// Mean-Elements Message (OMM) in JSON, CSV and XML. The format is recognised
// from the content; the reader works on the content and does no file I/O.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/elements.h"

namespace zorp {

enum class ElementFormat {
    Empty,    // nothing but blanks (or nothing before a Ctrl-Z)
    Lines,    // NORAD element lines, with or without name lines
    OmmJson,  // a JSON array of OMM objects
    OmmCsv,   // OMM keys as the header row of a CSV table
    OmmXml,   // CCSDS OMM XML (an ndm with omm documents, or one omm)
    Unknown,  // none of these: no set read, one error
};

// "empty", "element lines", "OMM JSON", "OMM CSV", "OMM XML", "unknown".
const char* element_format_name(ElementFormat format);

struct ElementProblem {
    std::string file;
    int line = 0;           // line in the file, from 1; 0 for the file as a whole
    std::string satellite;  // name, or catalogue number as text; empty when not known
    std::string reason;
    // "FILE:LINE: SATELLITE: reason", leaving out the parts not known.
    std::string text() const;
};

struct ElementFileResult {
    ElementFormat format = ElementFormat::Empty;
    std::vector<ElementSet> sets;          // in file order
    std::vector<ElementProblem> warnings;  // the set concerned was kept
    std::vector<ElementProblem> errors;    // the set concerned (or the whole file) was not read
};

// The format the content is in, by the rules read_element_text applies (a
// content that is not recognisable as any OMM form is taken as element lines
// here; read_element_text turns it into Unknown when no line pair is found).
ElementFormat detect_element_format(std::string_view content);

// Every element set of an element file. file_name only names the file in
// the problems. A set that cannot be read is left out with an error (file,
// line, satellite, reason) and reading goes on with the next one.
ElementFileResult read_element_text(std::string_view content, std::string_view file_name);

}  // namespace zorp

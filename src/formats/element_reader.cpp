#include "formats/element_reader.h"

#include "formats/csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "core/numbers.h"
#include "core/text.h"
#include "core/time.h"
#include "formats/lines.h"
#include "formats/tle.h"

namespace zorp {

const char* element_format_name(ElementFormat format) {
    switch (format) {
        case ElementFormat::Empty: return "empty";
        case ElementFormat::Lines: return "element lines";
        case ElementFormat::OmmJson: return "OMM JSON";
        case ElementFormat::OmmCsv: return "OMM CSV";
        case ElementFormat::OmmXml: return "OMM XML";
        case ElementFormat::Unknown: return "unknown";
    }
    return "unknown";
}

std::string ElementProblem::text() const {
    std::string t = file;
    if (line > 0) t += ":" + std::to_string(line);
    t += ": ";
    if (!satellite.empty()) t += satellite + ": ";
    t += reason;
    return t;
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Blanks around a modern field: any whitespace.
std::string_view trim_ws(std::string_view s) { return trimmed(s, Blanks::Whitespace); }

bool blank(std::string_view s) { return trim_ws(s).empty(); }

// Text from the file shown in a problem: control characters become '?' so
// that a problem line cannot upset the terminal it is printed on.
std::string shown(std::string_view s) { return printable(s); }

// What every format reader shares: the file name, the line table of the
// content and the result being filled.
class Reader {
public:
    Reader(std::string_view body, std::string_view file) : body_(body), file_(file) {
        line_starts_.push_back(0);
        for (size_t i = 0; i < body.size(); ++i)
            if (body[i] == '\n') line_starts_.push_back(i + 1);
    }

    std::string_view body() const { return body_; }
    ElementFileResult& result() { return result_; }

    // The line (from 1) holding the byte at `offset`.
    int line_of(size_t offset) const {
        const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
        return int(it - line_starts_.begin());
    }
    int column_of(size_t offset) const {
        const int line = line_of(offset);
        return int(offset - line_starts_[size_t(line - 1)]) + 1;
    }
    size_t line_count() const { return line_starts_.size(); }
    // The text of line n (from 1) without its LF and a CR before it.
    std::string_view line(size_t n) const {
        const size_t start = line_starts_[n - 1];
        size_t end = n < line_starts_.size() ? line_starts_[n] - 1 : body_.size();
        if (end > start && body_[end - 1] == '\r') --end;
        return body_.substr(start, end - start);
    }

    void warn(int line, std::string_view satellite, std::string reason) {
        result_.warnings.push_back({std::string(file_), line, shown(satellite), shown(reason)});
    }
    void error(int line, std::string_view satellite, std::string reason) {
        result_.errors.push_back({std::string(file_), line, shown(satellite), shown(reason)});
    }

private:
    std::string_view body_;
    std::string_view file_;
    std::vector<size_t> line_starts_;
    ElementFileResult result_;
};

// ---------------------------------------------------------------------------
// NORAD element lines

bool line1_like(std::string_view l) { return l.size() >= 2 && l[0] == '1' && l[1] == ' '; }
bool line2_like(std::string_view l) { return l.size() >= 2 && l[0] == '2' && l[1] == ' '; }

// The catalogue number of an element line as text, for naming the satellite
// in problems: the number when columns 3-7 hold one, else what they hold.
std::string catalogue_text(std::string_view line) {
    const std::string_view field = line.size() > 2 ? line.substr(2, 5) : std::string_view();
    int32_t number = 0;
    if (parse_catalog_number(field, number)) return std::to_string(number);
    return std::string(trim_ws(field));
}

// A name line: trailing blanks and the "0 " that some services put before
// the name are not part of it.
std::string name_of(std::string_view line) {
    std::string_view name = trim_ws(line);
    if (!name.empty() && name[0] == '0' && (name.size() == 1 || name[1] == ' ')) name = trim_ws(name.substr(1));
    return std::string(name);
}

void read_line_set(Reader& r, const std::string* name, size_t n1, size_t n2) {
    const std::string_view l1 = r.line(n1), l2 = r.line(n2);
    const std::string satellite = name && !name->empty() ? *name : catalogue_text(l1);
    ElementSet e;
    const TleResult t = parse_tle_lines(l1, l2, e);
    if (!t.ok) {
        r.error(int(t.error.line == 1 ? n1 : n2), satellite, t.error.reason);
        return;
    }
    for (const TleProblem& w : t.warnings) r.warn(int(w.line == 1 ? n1 : n2), satellite, w.reason);
    e.name = name && !name->empty() ? *name : std::to_string(e.catalog_number);
    r.result().sets.push_back(std::move(e));
}

// Sets of two lines (no name: the catalogue number stands in for it) and of
// three (a name line first), in any mix, blank lines between them. Lines that
// belong to no set are reported once for each run of them. False when no line
// of the content looks like line 1 or line 2 of a set.
bool read_lines(Reader& r) {
    bool element_lines = false;
    size_t junk_first = 0, junk_count = 0;
    const auto end_junk = [&] {
        if (junk_count == 0) return;
        r.error(int(junk_first), "",
                junk_count == 1 ? "not part of an element set (a name line must be followed by lines 1 and 2)"
                                : std::to_string(junk_count) + " lines that are not part of an element set");
        junk_count = 0;
    };
    const size_t count = r.line_count();
    const auto text = [&](size_t n) { return n <= count ? r.line(n) : std::string_view(); };
    size_t n = 1;
    while (n <= count) {
        const std::string_view t = text(n);
        if (blank(t)) {
            ++n;
            continue;
        }
        const std::string_view next = text(n + 1);
        if (line1_like(t)) {
            element_lines = true;
            end_junk();
            if (line2_like(next)) {
                read_line_set(r, nullptr, n, n + 1);
                n += 2;
            } else {
                r.error(int(n), catalogue_text(t), "line 2 missing after line 1");
                n += 1;
            }
        } else if (line2_like(t)) {
            element_lines = true;
            end_junk();
            r.error(int(n), catalogue_text(t), "line 2 without line 1 before it");
            n += 1;
        } else if (line1_like(next)) {
            element_lines = true;
            end_junk();
            const std::string name = name_of(t);
            if (line2_like(text(n + 2))) {
                read_line_set(r, &name, n + 1, n + 2);
                n += 3;
            } else {
                r.error(int(n + 1), name.empty() ? catalogue_text(next) : name, "line 2 missing after line 1");
                n += 2;
            }
        } else {
            if (junk_count == 0) junk_first = n;
            ++junk_count;
            ++n;
        }
    }
    end_junk();
    return element_lines;
}

// ---------------------------------------------------------------------------
// OMM: one conversion for the three forms, from the values as texts.

// The values of one OMM (keys as the OMM names them); absent and null values
// are left out. `bad` holds the keys whose value is neither a number nor a text.
struct OmmFields {
    std::map<std::string, std::string, std::less<>> values;
    std::vector<std::string> bad;

    std::optional<std::string_view> get(std::string_view key) const {
        const auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        const std::string_view v = trim_ws(it->second);
        if (v.empty()) return std::nullopt;
        return v;
    }
};

// A value of the file quoted in a reason, cut to keep the problem on a line.
std::string quoted(std::string_view v) {
    constexpr size_t kLongest = 40;
    std::string q = "\"";
    q.append(v.substr(0, kLongest));
    q += v.size() > kLongest ? "...\"" : "\"";
    return q;
}

// OBJECT_ID "1998-067A" in the form of the element lines, "98067A"; an
// identifier not of that form is kept as it is.
std::string designator_from_object_id(std::string_view id) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    bool launch_form = id.size() >= 9 && id.size() <= 11 && id[4] == '-';
    for (size_t i = 0; launch_form && i < id.size(); ++i) {
        if (i == 4) continue;
        launch_form = i < 8 ? digit(id[i]) : (id[i] >= 'A' && id[i] <= 'Z');
    }
    if (!launch_form) return std::string(id);
    return std::string(id.substr(2, 2)) + std::string(id.substr(5));
}

// Every key read, the required ones first. Without a name the catalogue
// number names the set; the other optional keys default as the element
// lines do (no designator, type 0, 'U', set 0, revolution 0).
constexpr std::string_view kOmmKeys[] = {
    "EPOCH",        "MEAN_MOTION",    "ECCENTRICITY",   "INCLINATION",         "RA_OF_ASC_NODE", "ARG_OF_PERICENTER",
    "MEAN_ANOMALY", "NORAD_CAT_ID",   "BSTAR",          "MEAN_MOTION_DOT",     "MEAN_MOTION_DDOT",
    "OBJECT_NAME",  "OBJECT_ID",      "EPHEMERIS_TYPE", "CLASSIFICATION_TYPE", "ELEMENT_SET_NO", "REV_AT_EPOCH",
};
constexpr std::span<const std::string_view> kOmmRequired(kOmmKeys, 11);

// Reads one OMM into a set; `index` names it in problems when it has neither
// name nor catalogue number ("object 3", "row 5").
void read_omm(Reader& r, const OmmFields& f, int line, const std::string& index) {
    std::string satellite;
    if (const auto name = f.get("OBJECT_NAME")) satellite = std::string(*name);
    else if (const auto number = f.get("NORAD_CAT_ID")) satellite = std::string(*number);
    else satellite = index;

    std::vector<std::string> reasons;
    // Keys of no use here may hold anything.
    for (const std::string& key : f.bad)
        if (std::find(std::begin(kOmmKeys), std::end(kOmmKeys), key) != std::end(kOmmKeys))
            reasons.push_back(key + " is neither a number nor a text");
    std::string missing;
    for (const std::string_view key : kOmmRequired) {
        if (f.get(key) || std::find(f.bad.begin(), f.bad.end(), key) != f.bad.end()) continue;
        missing += (missing.empty() ? "" : ", ") + std::string(key);
    }
    if (!missing.empty()) reasons.push_back(missing + " missing");

    ElementSet e;
    const auto real = [&](const char* key, double& out) {
        const auto v = f.get(key);
        if (!v) return false;
        if (read_decimal(*v, out)) return true;  // "15.5", ".1845686", "-.22483E-4", "+1"
        reasons.push_back(std::string(key) + " " + quoted(*v) + " is not a number");
        return false;
    };
    const auto whole = [&](const char* key, auto& out) {
        using T = std::remove_reference_t<decltype(out)>;
        const auto v = f.get(key);
        if (!v) return;
        long long value = 0;
        if (!read_integer(*v, value)) {
            reasons.push_back(std::string(key) + " " + quoted(*v) + " is not a whole number");
        } else if (value < 0 || value > std::numeric_limits<T>::max()) {
            reasons.push_back(std::string(key) + " " + quoted(*v) + " out of range");
        } else {
            out = T(value);
        }
    };

    if (const auto epoch = f.get("EPOCH")) {
        UtcTime t;
        if (!parse_iso8601(*epoch, t)) {
            reasons.push_back("EPOCH " + quoted(*epoch) + " is not a UTC date and time (YYYY-MM-DDThh:mm:ss.ffffff)");
        } else {
            const CivilTime c = civil_from_utc(t);
            e.epoch_year = c.year;
            // Day 1.0 is 0h UTC on 1 January: one division of exact microsecond counts.
            const int64_t into_year = (t - year_start(c.year)).count();
            e.epoch_day = double(into_year + kMicrosPerDay) / double(kMicrosPerDay);
        }
    }
    if (real("MEAN_MOTION", e.mean_motion) && !(e.mean_motion > 0))
        reasons.push_back("MEAN_MOTION " + quoted(*f.get("MEAN_MOTION")) + " is not above 0");
    if (real("ECCENTRICITY", e.eccentricity) && !(e.eccentricity >= 0 && e.eccentricity < 1))
        reasons.push_back("ECCENTRICITY " + quoted(*f.get("ECCENTRICITY")) + " outside 0 to below 1");
    real("INCLINATION", e.inclination);
    real("RA_OF_ASC_NODE", e.raan);
    real("ARG_OF_PERICENTER", e.arg_perigee);
    real("MEAN_ANOMALY", e.mean_anomaly);
    real("BSTAR", e.bstar);
    real("MEAN_MOTION_DOT", e.mean_motion_dot);
    real("MEAN_MOTION_DDOT", e.mean_motion_ddot);
    whole("NORAD_CAT_ID", e.catalog_number);
    whole("EPHEMERIS_TYPE", e.ephemeris_type);
    whole("ELEMENT_SET_NO", e.element_set_number);
    whole("REV_AT_EPOCH", e.rev_at_epoch);
    if (const auto cls = f.get("CLASSIFICATION_TYPE")) {
        if (cls->size() != 1) reasons.push_back("CLASSIFICATION_TYPE " + quoted(*cls) + " is not one letter");
        else e.classification = (*cls)[0];
    }

    if (!reasons.empty()) {
        std::string reason;
        for (const std::string& s : reasons) reason += (reason.empty() ? "" : "; ") + s;
        r.error(line, satellite, reason);
        return;
    }
    if (const auto id = f.get("OBJECT_ID")) e.international_designator = designator_from_object_id(*id);
    e.name = f.get("OBJECT_NAME") ? std::string(*f.get("OBJECT_NAME")) : std::to_string(e.catalog_number);
    if (e.epoch_year < 1957 || e.epoch_year > 2056)
        r.warn(line, satellite,
               "epoch year " + std::to_string(e.epoch_year) +
                   " outside 1957-2056: the classic two-digit year stands for another century");
    set_classic_from_full(e);
    r.result().sets.push_back(std::move(e));
}

// ---------------------------------------------------------------------------
// OMM in JSON

// Offsets of the values of the top-level array of a valid JSON text, for
// the line numbers of its objects (the JSON library keeps no positions).
std::vector<size_t> top_level_value_offsets(std::string_view s) {
    std::vector<size_t> offsets;
    int depth = 0;
    bool in_string = false, escaped = false, expecting = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (depth == 1 && expecting && !is_space(c) && c != ',' && c != ']') {
            offsets.push_back(i);
            expecting = false;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth == 1) expecting = c == '[';
                break;
            case ']':
            case '}': --depth; break;
            case ',':
                if (depth == 1) expecting = true;
                break;
            default: break;
        }
    }
    return offsets;
}

void read_json(Reader& r) {
    using nlohmann::json;
    json doc;
    try {
        doc = json::parse(r.body().begin(), r.body().end());
    } catch (const json::exception& e) {
        // A syntax error carries the byte the library stopped at (and its own
        // line and column in the text); a number beyond the range of a double
        // comes without a position.
        std::string what = e.what();
        const size_t tag = what.find("] ");
        if (what.rfind("[json.exception.", 0) == 0 && tag != std::string::npos) what.erase(0, tag + 2);
        int line = 0;
        if (const auto* syntax = dynamic_cast<const json::parse_error*>(&e))
            line = r.line_of(syntax->byte > 0 ? std::min<size_t>(syntax->byte - 1, r.body().size()) : 0);
        r.error(line, "", "not valid JSON: " + what);
        return;
    }
    if (!doc.is_array()) {
        r.error(1, "", std::string("not an OMM in JSON: the top level is ") + doc.type_name() +
                           ", not an array of objects");
        return;
    }
    const std::vector<size_t> offsets = top_level_value_offsets(r.body());
    const bool positions = offsets.size() == doc.size();
    for (size_t k = 0; k < doc.size(); ++k) {
        const json& item = doc[k];
        const int line = positions ? r.line_of(offsets[k]) : 0;
        const std::string index = "object " + std::to_string(k + 1);
        if (!item.is_object()) {
            r.error(line, index, std::string("is ") + item.type_name() + ", not an object");
            continue;
        }
        OmmFields f;
        for (const auto& [key, value] : item.items()) {
            if (value.is_null()) continue;
            if (value.is_string()) f.values[key] = value.get<std::string>();
            // Numbers as the library writes them back: the shortest text
            // that reads as the same double, so one conversion serves all forms.
            else if (value.is_number()) f.values[key] = value.dump();
            else f.bad.push_back(key);
        }
        read_omm(r, f, line, index);
    }
}

// ---------------------------------------------------------------------------
// OMM in CSV

void read_csv(Reader& r) {
    const std::vector<CsvRecord> records = csv_records(r.body());
    if (records.empty()) return;
    const CsvRecord& header = records.front();
    if (!header.fault.empty()) {
        r.error(header.line, "", "header row: " + header.fault);
        return;
    }
    std::vector<std::string> columns;
    for (const std::string& name : header.fields) columns.emplace_back(trim_ws(name));
    std::string missing;
    for (const std::string_view key : kOmmRequired)
        if (std::find(columns.begin(), columns.end(), key) == columns.end())
            missing += (missing.empty() ? "" : ", ") + std::string(key);
    if (!missing.empty()) {
        r.error(header.line, "", "header row without the column(s) " + missing);
        return;
    }
    for (size_t k = 1; k < records.size(); ++k) {
        const CsvRecord& rec = records[k];
        const std::string index = "row " + std::to_string(k);
        if (!rec.fault.empty()) {
            r.error(rec.line, index, rec.fault);
            continue;
        }
        if (rec.fields.size() != columns.size()) {
            r.error(rec.line, index,
                    std::to_string(rec.fields.size()) + " fields where the header row has " +
                        std::to_string(columns.size()));
            continue;
        }
        OmmFields f;
        for (size_t c = 0; c < columns.size(); ++c) f.values.emplace(columns[c], rec.fields[c]);
        read_omm(r, f, rec.line, index);
    }
}

// ---------------------------------------------------------------------------
// OMM in XML (CCSDS NDM/XML)

// An element's name without a namespace prefix.
std::string_view local_name(const pugi::xml_node& node) {
    std::string_view name = node.name();
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node child_named(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c) == name) return c;
    return {};
}

void read_xml(Reader& r) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(r.body().data(), r.body().size(), pugi::parse_default, pugi::encoding_utf8);
    const auto line_of_node = [&](const pugi::xml_node& node) {
        const ptrdiff_t offset = node.offset_debug();
        return offset < 0 ? 0 : r.line_of(size_t(offset));
    };
    if (!parsed) {
        const size_t at = std::min<size_t>(size_t(std::max<ptrdiff_t>(parsed.offset, 0)), r.body().size());
        r.error(r.line_of(at), "",
                "not valid XML (column " + std::to_string(r.column_of(at)) + "): " + parsed.description());
        return;
    }
    const pugi::xml_node root = doc.document_element();
    std::vector<pugi::xml_node> omms;
    if (local_name(root) == "omm") {
        omms.push_back(root);
    } else if (local_name(root) == "ndm") {
        for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && local_name(c) == "omm") omms.push_back(c);
    }
    if (omms.empty()) {
        r.error(root ? line_of_node(root) : 1, "",
                "not an OMM in XML: " +
                    (root ? "the root element <" + std::string(root.name()) + "> holds no <omm>"
                          : std::string("no root element")));
        return;
    }
    int count = 0;
    for (const pugi::xml_node& omm : omms) {
        const pugi::xml_node body = child_named(omm, "body");
        bool any = false;
        for (pugi::xml_node seg = body.first_child(); seg; seg = seg.next_sibling()) {
            if (seg.type() != pugi::node_element || local_name(seg) != "segment") continue;
            any = true;
            ++count;
            OmmFields f;
            const pugi::xml_node data = child_named(seg, "data");
            for (const pugi::xml_node& part :
                 {child_named(seg, "metadata"), child_named(data, "meanElements"), child_named(data, "tleParameters")})
                for (pugi::xml_node v = part.first_child(); v; v = v.next_sibling())
                    if (v.type() == pugi::node_element) f.values[std::string(local_name(v))] = v.child_value();
            read_omm(r, f, line_of_node(seg), "segment " + std::to_string(count));
        }
        if (!any) r.error(line_of_node(omm), "", "<omm> without a <body><segment>");
    }
}

// ---------------------------------------------------------------------------

// A CSV header row of OMM keys: separated by commas and naming the catalogue
// number or the epoch.
bool omm_csv_header(std::string_view line) {
    if (line.find(',') == std::string_view::npos) return false;
    size_t start = 0;
    while (start <= line.size()) {
        size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) comma = line.size();
        std::string_view name = trim_ws(line.substr(start, comma - start));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
        if (name == "NORAD_CAT_ID" || name == "EPOCH" || name == "OBJECT_NAME" || name == "MEAN_MOTION") return true;
        start = comma + 1;
    }
    return false;
}

ElementFormat detect(std::string_view body) {
    size_t first = 0;
    while (first < body.size() && is_space(body[first])) ++first;
    if (first == body.size()) return ElementFormat::Empty;
    // The first three lines from the first that is not blank.
    std::string_view lines[3];
    size_t pos = body.rfind('\n', first);
    pos = pos == std::string_view::npos ? 0 : pos + 1;
    for (std::string_view& l : lines) {
        if (pos > body.size()) break;
        size_t eol = body.find('\n', pos);
        if (eol == std::string_view::npos) eol = body.size();
        l = body.substr(pos, eol - pos);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        pos = eol + 1;
    }
    // Element lines first, so that a name beginning with '[' or '<' cannot
    // pass a three-line file off as JSON or XML.
    if ((line1_like(lines[0]) && line2_like(lines[1])) || (line1_like(lines[1]) && line2_like(lines[2])))
        return ElementFormat::Lines;
    if (body[first] == '[' || body[first] == '{') return ElementFormat::OmmJson;
    if (body[first] == '<') return ElementFormat::OmmXml;
    if (omm_csv_header(lines[0])) return ElementFormat::OmmCsv;
    return ElementFormat::Lines;
}

}  // namespace

ElementFormat detect_element_format(std::string_view content) { return detect(content_body(content)); }

ElementFileResult read_element_text(std::string_view content, std::string_view file_name) {
    const std::string_view body = content_body(content);
    Reader r(body, file_name);
    const ElementFormat format = detect(body);
    switch (format) {
        case ElementFormat::Empty:
        case ElementFormat::Unknown: break;
        case ElementFormat::Lines:
            if (!read_lines(r)) {
                r.result().errors.clear();
                r.error(0, "",
                        "not an element file: neither NORAD element lines nor an OMM in JSON, CSV or XML");
                r.result().format = ElementFormat::Unknown;
                return std::move(r.result());
            }
            break;
        case ElementFormat::OmmJson: read_json(r); break;
        case ElementFormat::OmmCsv: read_csv(r); break;
        case ElementFormat::OmmXml: read_xml(r); break;
    }
    r.result().format = format;
    return std::move(r.result());
}

}  // namespace zorp

/*
 * Fetches element sets and transmitter lists from URLs or the source list, and merges them into
 * the files of the data folder. Each body is checked whole by take_body() before any of it is
 * gathered, so a failed source leaves the old data in place and the rest go on. After the loop the
 * catalogue and the transmitters are written, then the state with the validators for the next
 * conditional requests, and last the chosen or renewed element file. That order matters: the state
 * may only describe data already saved, and the element file is made from the merged catalogue.
 */
#include "app/update.h"

#include <nlohmann/json.hpp>

#include "core/text.h"
#include "formats/catalogue_file.h"
#include "formats/classic_elements.h"
#include "formats/data_files.h"
#include "formats/element_reader.h"
#include "formats/sources.h"
#include "formats/tle_writer.h"
#include "formats/transmitters.h"

namespace zorp {

namespace {

using nlohmann::json;

std::string in_folder(const std::string& dir, std::string_view name) {
    return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// What a good body brought.
struct Taken {
    // Tells which of the two is filled: transmitter_text when true, sets when false.
    bool transmitters = false;
    std::vector<ElementSet> sets;
    std::string transmitter_text;
    std::string summary;  // "979 element sets (OMM JSON)"
};

// The body read as what the source's kind says it is; "" or the reason it is not.
std::string take_body(const Source& s, const std::string& body, Taken& taken) {
    // Checked before the kind is looked at, so an error or login page served in place of data gets
    // a clear reason whichever reader would have had it.
    if (const std::string html = html_page_reason(body); !html.empty()) return html;
    const bool as_transmitters =
        s.kind == SourceKind::Transmitters || (s.kind == SourceKind::Guess && looks_like_transmitter_list(body));
    if (as_transmitters) {
        const TransmitterList list = read_transmitter_list(body);
        if (!list.ok) return list.error + ", not a transmitter list";
        taken.transmitters = true;
        taken.transmitter_text = body;
        taken.summary = std::to_string(list.transmitters.size()) + " transmitters";
        return {};
    }
    ElementFileResult r = read_element_text(body, s.label());
    if (r.format == ElementFormat::Empty) return "an empty body";
    if (r.format == ElementFormat::Unknown)
        return "not element sets" + (r.errors.empty() ? std::string() : " (" + r.errors.front().reason + ")");
    if (r.sets.empty() && !r.errors.empty()) return "not element sets (" + r.errors.front().reason + ")";
    // All or nothing: one unreadable set among a thousand refuses the whole body, so a damaged
    // download is not merged in part.
    if (!r.errors.empty())
        return std::to_string(r.errors.size()) + " of the element sets cannot be read (the first: " +
               r.errors.front().text() + ")";
    if (r.sets.empty()) return "an empty list";
    taken.summary = std::to_string(r.sets.size()) + " element sets (" + element_format_name(r.format) + ")";
    // Moved only after the summary has taken its count from r.sets.
    taken.sets = std::move(r.sets);
    return {};
}

// A missing, unreadable or malformed state file gives an empty object, as the parser is told not
// to throw. The cost is only that the next requests go out without validators and fetch in full.
json read_state(const std::string& path) {
    std::string text;
    if (read_whole_file(path, text).result != ReadResult::Ok) return json::object();
    json j = json::parse(text, nullptr, false);
    return j.is_object() ? j : json::object();
}

std::string state_text(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// 9999 gives "9999 bytes", 12500 rounds to "13 kB", and 12340000 gives "12.3 MB".
std::string bytes_text(long long n) {
    char buf[32];
    if (n < 10000) std::snprintf(buf, sizeof buf, "%lld bytes", n);
    else if (n < 10000000) std::snprintf(buf, sizeof buf, "%lld kB", (n + 500) / 1000);
    else std::snprintf(buf, sizeof buf, "%.1f MB", double(n) / 1e6);
    return buf;
}

}  // namespace

std::string html_page_reason(const std::string& body) {
    size_t i = 0;
    if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\r' || body[i] == '\n')) ++i;
    // Text that does not open with '<' after the byte order mark and blanks, such as JSON or CSV,
    // is passed without a search; otherwise only the next 512 bytes are examined.
    if (i >= body.size() || body[i] != '<') return {};
    const std::string head = lower(body.substr(i, 512));
    if (head.starts_with("<!doctype html") || head.find("<html") != std::string::npos ||
        head.find("<head") != std::string::npos || head.find("<body") != std::string::npos)
        return "an HTML page";
    return {};
}

// Returns 0 when all went well, 1 when something failed though the rest may have been done, and 2
// for an argument that cannot be used: a bad URL or a --watch choice that is refused.
int run_update(const UpdateOptions& o, std::FILE* out, std::FILE* err) {
    const std::string catalogue_path = in_folder(o.data_dir, kCatalogueFile);
    const std::string transmitters_path = in_folder(o.data_dir, kTransmitterFile);
    const std::string elements_path = in_folder(o.data_dir, kElementFile);
    const std::string state_path = in_folder(o.data_dir, kUpdateStateFile);
    int status = 0;
    // Reports and records the failure but does not stop the run; each caller decides whether to go
    // on.
    auto fail = [&](const std::string& message) {
        std::fprintf(err, "zorp90: %s\n", message.c_str());
        status = 1;
    };

    // The sources.
    std::vector<Source> sources;
    if (!o.urls.empty()) {
        for (const std::string& url : o.urls) {
            // The whole list is checked before the first fetch, so a bad URL at the end still
            // leaves the network and the files untouched.
            if (!is_source_url(url)) {
                std::fprintf(err, "zorp90: \"%s\" is not an http, https or file URL\n", url.c_str());
                return 2;
            }
            sources.push_back(source_from_argument(url));
        }
    } else {
        const std::string list_path = in_folder(o.data_dir, kSourceFile);
        std::string text;
        const FileReadError e = read_whole_file(list_path, text);
        // With sources left empty the fetch loop does nothing and control falls through to the
        // --watch part; the status stays 0.
        if (e.result == ReadResult::NotFound && !o.watch.empty()) {
            // Only a new choice from the catalogue as it is.
            std::fprintf(err, "zorp90: no %s: nothing fetched\n", list_path.c_str());
        } else if (e.result != ReadResult::Ok) {
            fail(read_error_text(e, list_path) + " (give URLs, or list the sources there: see the README)");
            return 1;
        } else {
            SourceList list = read_source_list(text, list_path);
            // A bad line makes the exit status 1, yet the sources that could be read are still
            // fetched.
            for (const std::string& m : list.errors) fail(m);
            sources = std::move(list.sources);
            if (sources.empty()) {
                fail(list_path + " lists no source");
                return 1;
            }
        }
    }

    // What is there now.
    std::vector<ElementSet> catalogue;
    bool have_catalogue = false;
    {
        std::string text;
        if (read_whole_file(catalogue_path, text).result == ReadResult::Ok) {
            catalogue = read_element_text(text, catalogue_path).sets;
            have_catalogue = !catalogue.empty();
        }
    }
    std::string transmitter_text;
    const bool have_transmitters = read_whole_file(transmitters_path, transmitter_text).result == ReadResult::Ok &&
                                   read_transmitter_list(transmitter_text).ok;
    json state = read_state(state_path);
    // Lookups use the old state and changes go into this copy, so a source that fails or is not
    // modified keeps its earlier entry.
    json new_state = state;

    // Each source in turn; a failure keeps its old data and the others go on.
    std::vector<ElementSet> fetched;
    std::string fetched_transmitters;
    bool any_elements = false, any_transmitters = false;
    for (const Source& s : sources) {
        // A conditional request only while the file its data went into is there.
        Validators sent;
        if (const auto it = state.find(s.url); it != state.end() && it->is_object()) {
            const std::string kind = state_text(*it, "kind");
            // If the file had been deleted, a "not modified" answer would bring no body and the
            // data would stay missing; sending no validators makes the server give it in full. An
            // entry of another kind is also fetched in full.
            const bool file_there = kind == "transmitters" ? have_transmitters : kind == "elements" && have_catalogue;
            if (file_there) sent = {state_text(*it, "etag"), state_text(*it, "last_modified")};
        }
        FetchLimits limits = o.limits;
        if (limits.progress) std::fprintf(limits.progress, "%s\n", s.label().c_str());
        const FetchResult r = fetch_url(s.url, sent, limits);
        if (r.status == FetchStatus::Failed) {
            fail(s.label() + ": " + r.error + "; the old files are kept");
            continue;
        }
        if (r.status == FetchStatus::NotModified) {
            std::fprintf(out, "%s: not modified\n", s.label().c_str());
            continue;
        }
        Taken taken;
        const std::string why = take_body(s, r.body, taken);
        if (!why.empty()) {
            fail(s.label() + ": " + why + "; the old files are kept");
            continue;
        }
        std::fprintf(out, "%s: %s, %s in %.2f s\n", s.label().c_str(), taken.summary.c_str(), bytes_text(r.bytes).c_str(),
                     r.seconds);
        if (taken.transmitters) {
            fetched_transmitters = fetched_transmitters.empty()
                                       ? taken.transmitter_text
                                       : merged_transmitter_text(fetched_transmitters, taken.transmitter_text);
            any_transmitters = true;
        } else {
            for (ElementSet& e : taken.sets) fetched.push_back(std::move(e));
            any_elements = true;
        }
        // Built anew, so a validator the server no longer sends does not linger from an earlier
        // answer.
        json entry = json::object();
        entry["kind"] = taken.transmitters ? "transmitters" : "elements";
        if (!r.validators.etag.empty()) entry["etag"] = r.validators.etag;
        if (!r.validators.last_modified.empty()) entry["last_modified"] = r.validators.last_modified;
        new_state[s.url] = entry;
    }

    // The catalogue: the sets it had and the fetched ones, the newest of each number.
    bool state_ok = true;
    if (any_elements) {
        // Counted now because the next line moves the catalogue away.
        const size_t before = catalogue.size();
        std::vector<ElementSet> all = std::move(catalogue);
        for (ElementSet& e : fetched) all.push_back(std::move(e));
        catalogue = newest_of_each(std::move(all));
        std::vector<std::string> skipped;
        const std::string text = three_line_text(catalogue, &skipped);
        for (const std::string& m : skipped) std::fprintf(err, "zorp90: warning: left out of the catalogue: %s\n", m.c_str());
        const std::string e = save_file_atomically(catalogue_path, text);
        if (!e.empty()) {
            fail("cannot write " + catalogue_path + ": " + e);
            state_ok = false;
        } else {
            // "New" is the growth in number, so renewed sets do not count: from 100 to 103 gives
            // 3. The min keeps the unsigned subtraction from wrapping when the catalogue shrinks:
            // from 100 to 98 gives 98 - 98 = 0.
            std::fprintf(out, "%s: %zu element sets (%zu new)\n", catalogue_path.c_str(), catalogue.size(),
                         catalogue.size() - std::min(before, catalogue.size()));
            have_catalogue = true;
        }
    }
    if (any_transmitters) {
        const std::string text = have_transmitters ? merged_transmitter_text(transmitter_text, fetched_transmitters)
                                                   : fetched_transmitters;
        const std::string e = save_file_atomically(transmitters_path, text);
        if (!e.empty()) {
            fail("cannot write " + transmitters_path + ": " + e);
            state_ok = false;
        } else {
            std::fprintf(out, "%s: %zu transmitters\n", transmitters_path.c_str(),
                         read_transmitter_list(text).transmitters.size());
        }
    }
    // Saved only if the data files were: validators stored for data that never reached the disk
    // would make the next run's answer "not modified", and that data would not be fetched again.
    // One failed write holds back the entries of both kinds.
    if (state_ok && new_state != state) {
        // The replace handler matters because dump() throws by default on invalid UTF-8, which a
        // server's header could carry into the state.
        const std::string e = save_file_atomically(state_path, new_state.dump(1, ' ', false, json::error_handler_t::replace) + "\n");
        if (!e.empty()) fail("cannot write " + state_path + ": " + e);
    }

    // ZORP.TLE: a new choice, or its sets renewed.
    if (!o.watch.empty()) {
        if (!have_catalogue) {
            fail("--watch: no catalogue (" + catalogue_path + ") to choose from");
            return status;
        }
        std::string text, error;
        if (!watch_text(catalogue, o.watch, kCatalogueCapacity, text, error)) {
            std::fprintf(err, "zorp90: --watch %s\n", error.c_str());
            // The element file is left as it was, but a catalogue and state saved above stay
            // saved.
            return 2;
        }
        const std::string e = save_file_atomically(elements_path, text);
        if (!e.empty()) {
            fail("cannot write " + elements_path + ": " + e);
        } else {
            std::fprintf(out, "%s: %zu satellites chosen\n", elements_path.c_str(),
                         read_element_text(text, elements_path).sets.size());
        }
    } else if (any_elements && have_catalogue) {
        std::string old;
        // Without an element file there is nothing to renew, and none is created; that takes
        // --watch.
        if (read_whole_file(elements_path, old).result == ReadResult::Ok) {
            const RefreshResult r = refresh_element_text(old, catalogue);
            // An unchanged text is not rewritten, though the count of renewed sets is printed
            // either way.
            if (r.text != old) {
                const std::string e = save_file_atomically(elements_path, r.text);
                if (!e.empty()) fail("cannot write " + elements_path + ": " + e);
            }
            std::fprintf(out, "%s: %d of %d sets renewed\n", elements_path.c_str(), r.renewed, r.sets);
            if (!r.missing.empty()) {
                std::string names;
                for (const std::string& n : r.missing) names += (names.empty() ? "" : ", ") + n;
                std::fprintf(err, "zorp90: %s: not in the catalogue: %s\n", elements_path.c_str(), names.c_str());
            }
        }
    }
    return status;
}

}  // namespace zorp

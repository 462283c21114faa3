/*
 * Turns the text of a source list into records, plus messages for the lines it refuses. A line
 * loses its comment and outer blanks and is then eaten from the front: the URL, a kind if the next
 * word is one, and the rest as the name. A refused line does not stop the reading, so the good
 * lines around it are still taken. A source from the command line skips all this and is not
 * checked here.
 */
#include "formats/sources.h"

#include "core/text.h"

namespace zorp {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool is_source_url(std::string_view url) {
    const std::string l = lower(url.substr(0, 8));
    const bool scheme = l.starts_with("http://") || l.starts_with("https://") || l.starts_with("file://");
    if (!scheme) return false;
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7f) return false;  // no blanks or control characters inside
    return true;
}

SourceList read_source_list(std::string_view content, std::string_view file_name) {
    SourceList out;
    int number = 0;
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.find('\n', at);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(at, end - at);
        at = end + 1;
        // Counted before blank and comment lines are skipped, so the number agrees with the line
        // in the file.
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        while (!line.empty() && (blank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        if (line.empty()) continue;
        // Cuts the first word off line together with the blanks after it, so that line starts at
        // the next word or is empty.
        auto word = [&line]() {
            size_t n = 0;
            while (n < line.size() && !blank(line[n])) ++n;
            std::string_view w = line.substr(0, n);
            line.remove_prefix(n);
            while (!line.empty() && blank(line.front())) line.remove_prefix(1);
            return w;
        };
        const auto error = [&](const std::string& why) {
            out.errors.push_back(std::string(file_name) + ":" + std::to_string(number) + ": " + why);
        };
        Source s;
        s.line = number;
        s.url = std::string(word());
        if (!is_source_url(s.url)) {
            error("\"" + s.url + "\" is not an http, https or file URL");
            continue;
        }
        if (!line.empty()) {
            // The second word may already be the name: for "NOAA list" after the URL, NOAA is no
            // kind, so it is put back and the name is "NOAA list".
            const std::string_view save = line;
            const std::string kind = lower(word());
            if (kind == "elements") {
                s.kind = SourceKind::Elements;
            } else if (kind == "transmitters") {
                s.kind = SourceKind::Transmitters;
            } else {
                line = save;  // no kind: the rest is the name
            }
        }
        s.name = trim(std::string(line));
        for (char& c : s.name)
            if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) c = '?';
        out.sources.push_back(std::move(s));
    }
    return out;
}

Source source_from_argument(std::string_view url) {
    Source s;
    s.url = std::string(url);
    return s;
}

}  // namespace zorp

/*
 * Builds the calendar as one string in memory. Each property is put together whole, its text or
 * time first passed through ical_text or ical_time, and then handed to put_line, which folds it
 * and adds the line end. Escaping lengthens a value, so folding has to come last.
 */
#include "formats/icalendar.h"

namespace zorp {

namespace {

// 20261221T180000Z
std::string ical_time(UtcTime t) {
    const std::string iso = format_iso8601(t, 0);  // YYYY-MM-DDTHH:MM:SSZ
    std::string out;
    for (char c : iso)
        if (c != '-' && c != ':') out += c;
    return out;
}

// TEXT values: backslash, semicolon and comma escaped, line ends as \n,
// other control characters dropped.
std::string ical_text(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\' || c == ';' || c == ',') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out += "\\n";
        } else if (c == '\n') {
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            // The cast keeps UTF-8 text: where char is signed, bytes from 0x80 up are negative and
            // would be dropped as control characters. A tab is dropped here.
            continue;
        } else {
            out += c;
        }
    }
    return out;
}

// A content line folded at 75 octets: CRLF and a space before each
// continuation, never between the bytes of one UTF-8 character.
void put_line(std::string& out, const std::string& line) {
    // 160 ASCII octets come out as pieces of 75, 74 and 11.
    size_t at = 0, limit = 75;
    while (line.size() - at > limit) {
        // line[cut] exists because more than `limit` octets are left. If it is a UTF-8
        // continuation byte, the cut moves back to that character's first byte: a two-byte
        // character at offsets 74 and 75 makes the first piece 74 octets.
        size_t cut = at + limit;
        while (cut > at && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        out.append(line, at, cut - at);
        out += "\r\n ";
        at = cut;
        limit = 74;  // the leading space counts
    }
    out.append(line, at, std::string::npos);
    out += "\r\n";
}

}  // namespace

std::string icalendar_text(const std::vector<CalendarEvent>& events, UtcTime stamp) {
    std::string out;
    put_line(out, "BEGIN:VCALENDAR");
    put_line(out, "VERSION:2.0");
    put_line(out, "PRODID:-//ZORP90//pass plan//EN");
    put_line(out, "CALSCALE:GREGORIAN");
    for (const CalendarEvent& e : events) {
        put_line(out, "BEGIN:VEVENT");
        put_line(out, "UID:" + ical_text(e.uid));
        put_line(out, "DTSTAMP:" + ical_time(stamp));
        put_line(out, "DTSTART:" + ical_time(e.start));
        put_line(out, "DTEND:" + ical_time(e.end));
        put_line(out, "SUMMARY:" + ical_text(e.summary));
        if (!e.location.empty()) put_line(out, "LOCATION:" + ical_text(e.location));
        if (!e.description.empty()) put_line(out, "DESCRIPTION:" + ical_text(e.description));
        put_line(out, "TRANSP:TRANSPARENT");
        put_line(out, "END:VEVENT");
    }
    put_line(out, "END:VCALENDAR");
    return out;
}

}  // namespace zorp

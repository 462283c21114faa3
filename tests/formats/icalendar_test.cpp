// The iCalendar writer: line folding at 75 octets without splitting a UTF-8
// character, escaped text, CRLF line ends, UTC times.
#include <gtest/gtest.h>

#include <string>

#include "formats/icalendar.h"

namespace zorp {
namespace {

// The writer's text is checked at two levels: lines_of cuts it at each CRLF, which exposes line
// lengths and fold points, and unfolded builds on that to rejoin continuations so that whole
// properties can be compared. A bare newline stays inside its line, and text left after the last
// CRLF fails the test. One test takes a single event through both helpers; the other compares an
// empty calendar byte for byte.
std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t e; (e = s.find("\r\n", at)) != std::string::npos; at = e + 2) out.push_back(s.substr(at, e - at));
    EXPECT_EQ(at, s.size()) << "text after the last CRLF";
    return out;
}

// The content lines with their continuations joined again.
std::vector<std::string> unfolded(const std::string& s) {
    std::vector<std::string> out;
    for (const std::string& l : lines_of(s)) {
        // The input must not begin with a space, because out.back() needs an earlier line to
        // extend.
        if (!l.empty() && l[0] == ' ')
            out.back() += l.substr(1);
        else
            out.push_back(l);
    }
    return out;
}

TEST(ICalendar, EventsFoldedEscapedAndInUtc) {
    CalendarEvent e;
    e.uid = "pass-25544-HOME-20261221T180000Z@zorp90";
    e.start = utc_from_civil(CivilTime{2026, 12, 21, 18, 0, 0});
    e.end = utc_from_civil(CivilTime{2026, 12, 21, 18, 10, 30});
    e.summary = "ISS (ZARYA) over HOME; max 62°, priority 5";
    // Escaped and named, this property takes 171 octets: 12 for the name and colon, 33 for the
    // words, 120 for the x run and 6 for three two-byte characters. It therefore needs at least
    // two folds.
    e.description = std::string("line one\nline two, with \\ and ") + std::string(120, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9";
    e.location = "HOME";
    const std::string text = icalendar_text({e}, utc_from_civil(CivilTime{2026, 12, 21, 7, 0, 0}));
    for (const std::string& l : lines_of(text)) {
        EXPECT_LE(l.size(), 75u) << l;
        // No continuation starts inside a UTF-8 character.
        if (l.size() > 1 && l[0] == ' ') {
            // A UTF-8 continuation byte has the form 10xxxxxx, so the mask leaves 0x80 for such
            // bytes alone.
            EXPECT_NE(static_cast<unsigned char>(l[1]) & 0xC0, 0x80) << l;
        }
    }
    const std::vector<std::string> u = unfolded(text);
    auto has = [&](const std::string& line) {
        for (const std::string& l : u)
            if (l == line) return true;
        return false;
    };
    EXPECT_TRUE(has("BEGIN:VCALENDAR"));
    EXPECT_TRUE(has("VERSION:2.0"));
    EXPECT_TRUE(has("DTSTART:20261221T180000Z"));
    EXPECT_TRUE(has("DTEND:20261221T181030Z"));
    EXPECT_TRUE(has("DTSTAMP:20261221T070000Z"));
    EXPECT_TRUE(has("SUMMARY:ISS (ZARYA) over HOME\\; max 62°\\, priority 5"));
    EXPECT_TRUE(has("DESCRIPTION:line one\\nline two\\, with \\\\ and " + std::string(120, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9"));
    EXPECT_EQ(u.back(), "END:VCALENDAR");
}

TEST(ICalendar, EmptyPlanIsAValidCalendar) {
    const std::string text = icalendar_text({}, UtcTime{});
    EXPECT_EQ(text, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//ZORP90//pass plan//EN\r\nCALSCALE:GREGORIAN\r\nEND:VCALENDAR\r\n");
}

}  // namespace
}  // namespace zorp

// Planned passes as an iCalendar file (RFC 5545) for calendar programs: one
// event a pass, in UTC.
#pragma once
#include <string>
#include <vector>

#include "core/time.h"

namespace zorp {

struct CalendarEvent {
    std::string uid;          // unique and stable for the same pass
    UtcTime start, end;
    std::string summary;      // "ISS (ZARYA) over HOME"
    std::string description;  // more lines of detail
    std::string location;     // the station
};

// The whole VCALENDAR: CRLF line ends, lines folded at 75 octets (never
// inside a UTF-8 character), text escaped; `stamp` is the DTSTAMP of every
// event (the moment the plan was made).
std::string icalendar_text(const std::vector<CalendarEvent>& events, UtcTime stamp);

}  // namespace zorp

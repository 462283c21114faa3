// The antenna rotator and radio that real-time tracking may drive. The
// screens tell the link where the satellite it follows is at each of that
// satellite's readings and show the link's state; what is sent, and how, is
// the link's own business.
#pragma once
#include <string>

#include "core/propagator.h"

namespace zorp {

struct Satellite;

// One reading of the followed satellite, as the screens computed it.
struct FollowedReading {
    const Satellite& sat;
    const Site& site;
    double day_number;  // on the scale of the satellite's model
    const SkyView& view;  // its status says when the model fails at this reading
    // False when no satellite is followed: the reading of `sat` then only
    // gives the link its clock.
    bool followed = true;
};

class TrackingLink {
public:
    virtual ~TrackingLink() = default;
    // Real-time tracking begins.
    virtual void start() = 0;
    virtual void update(const FollowedReading& reading) = 0;
    // The state the screens show, e.g. "ROT ok  RIG --"; always as wide.
    virtual std::string status_text() const = 0;
    // Tracking ends (any way out): the rotator is parked when asked, the
    // connections closed. Safe to call more than once.
    virtual void stop() noexcept = 0;
};

}  // namespace zorp

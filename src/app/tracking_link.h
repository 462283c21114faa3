// Real-time tracking's rotator and radio: the hamlib link fed from the
// screens' readings of the followed satellite, with the rises and pass
// tracks the pass engine finds on the screens' own model.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "link/hamlib_link.h"
#include "core/passes.h"
#include "screens/tracking_link.h"

namespace zorp {

class HamlibTrackingLink final : public TrackingLink {
public:
    // Messages go to `messages` as they come (scripted mode), or, with none,
    // are kept for kept_messages() (a terminal run shows them at the end).
    // With a horizon mask the passes are those above it: the rotator waits
    // at the rise on the mask, and follows and the radio is tuned only
    // above it.
    HamlibTrackingLink(link::LinkConfig config, std::FILE* messages, HorizonMask mask = {});
    ~HamlibTrackingLink() override;

    void start() override;
    void update(const FollowedReading& reading) override;
    std::string status_text() const override;
    void stop() noexcept override;

    std::vector<std::string> kept_messages() const { return kept_; }
    // A message of the program's own about the link, passed on as the
    // link's are.
    void note(const std::string& message);

private:
    // The pass the link works on: the one in progress, or the next.
    struct PassInfo {
        const Satellite* sat = nullptr;
        bool known = false;  // a pass found
        UtcTime searched_from, searched_to;  // no other pass begins in this span
        Pass pass;
        std::vector<link::PassSample> track;  // rise to set
    };
    void find_pass(const FollowedReading& r, UtcTime now);
    void pass_messages() noexcept;
    void pass_on(const std::string& message) noexcept;

    link::LinkConfig config_;
    HorizonMask mask_;
    std::FILE* messages_;
    std::vector<std::string> kept_;
    size_t dropped_ = 0;
    std::unique_ptr<link::HamlibLink> link_;
    PassInfo info_;
    std::string idle_reason_;  // why nothing is followed now; empty while one is
    std::string followed_name_;  // the satellite of the last update
};

}  // namespace zorp

/*
 * Turns key-script text into a list of key entries and plays that list back in place of a
 * keyboard. Built from notation, a front-end exists only once the whole text has parsed, so a bad
 * script fails before a key is delivered. Playback hands out the entries in order through
 * next_key, where idle entries become polls that find nothing. Exit signals are checked on reads
 * and interrupt polls, while drawing and the bell do nothing.
 */
#include "frontends/scripted.h"

#include <stdexcept>

#include "formats/errors.h"
#include "frontends/signals.h"

namespace zorp {

// On failure, out still holds the keys parsed before the bad spot; on success, error is left
// untouched.
bool parse_key_script(std::string_view text, std::vector<ScriptKey>& out, std::string& error) {
    out.clear();
    struct Named {
        std::string_view name;
        ScriptKey key;
    };
    // Names are compared exactly, so <enter> is rejected as unknown.
    static const Named named[] = {
        {"Enter", {ScriptKey::Char, kEnter, 0}}, {"Esc", {ScriptKey::Char, kEsc, 0}},
        {"BS", {ScriptKey::Char, kBackspace, 0}}, {"Tab", {ScriptKey::Char, kTab, 0}},
        {"lt", {ScriptKey::Char, '<', 0}},       {"Up", {ScriptKey::Extended, scan::Up, 0}},
        {"Down", {ScriptKey::Extended, scan::Down, 0}},
        {"Left", {ScriptKey::Extended, scan::Left, 0}},
        {"Right", {ScriptKey::Extended, scan::Right, 0}},
        {"F1", {ScriptKey::Extended, scan::F1, 0}},    {"F2", {ScriptKey::Extended, scan::F2, 0}},
        {"F3", {ScriptKey::Extended, scan::F3, 0}},    {"F4", {ScriptKey::Extended, scan::F4, 0}},
        {"F5", {ScriptKey::Extended, scan::F5, 0}},    {"F6", {ScriptKey::Extended, scan::F6, 0}},
        {"F7", {ScriptKey::Extended, scan::F7, 0}},    {"F8", {ScriptKey::Extended, scan::F8, 0}},
        {"F9", {ScriptKey::Extended, scan::F9, 0}},    {"F10", {ScriptKey::Extended, scan::F10, 0}},
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only the CR is dropped here; the LF on the next turn adds the single Enter. A CR without
        // an LF behind it goes in as an ordinary character.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == '\n') {
            out.push_back({ScriptKey::Char, kEnter, 0});
            continue;
        }
        if (c != '<') {
            out.push_back({ScriptKey::Char, static_cast<uint8_t>(c), 0});
            continue;
        }
        const size_t close = text.find('>', i + 1);
        if (close == std::string_view::npos) {
            error = "key script: a \"<\" at byte " + std::to_string(i + 1) +
                    " has no \">\" (write <lt> for a literal \"<\")";
            return false;
        }
        // For "<F1>" at i = 0, close is 3 and the name is the 2 bytes from index 1.
        const std::string_view name = text.substr(i + 1, close - i - 1);
        bool found = false;
        for (const Named& n : named) {
            if (n.name == name) {
                out.push_back(n.key);
                found = true;
                break;
            }
        }
        if (!found && name.substr(0, 5) == "Idle ") {
            const std::string_view digits = name.substr(5);
            long long v = 0;
            // At most 18 digits keep v below 10^18, so the sum cannot overflow before the range
            // check below.
            bool ok = !digits.empty() && digits.size() <= 18;  // the value decides, leading zeros allowed
            for (char d : digits) {
                if (!ok || d < '0' || d > '9') {
                    ok = false;
                    break;
                }
                v = v * 10 + (d - '0');
            }
            if (ok && v >= 1 && v <= 2147483647) {
                out.push_back({ScriptKey::Idle, 0, int32_t(v)});
                found = true;
            }
        }
        if (!found) {
            error = "key script: unknown key name <" + std::string(name) + "> at byte " +
                    std::to_string(i + 1);
            return false;
        }
        // Continues at the ">", which the loop's own increment then steps over.
        i = close;
    }
    return true;
}

namespace {

class ScriptedFrontend final : public Frontend {
public:
    explicit ScriptedFrontend(std::vector<ScriptKey> keys) : keys_(std::move(keys)) {}

    RawKey next_key(Pc&, bool wait) override {
        throw_on_exit_signal();
        for (;;) {
            if (idle_left_ > 0) {
                if (!wait) {
                    --idle_left_;
                    return {};
                }
                idle_left_ = 0;  // a read that waits skips the idle polls
            }
            // A poll that does not wait also ends the program here, with status 0, once the keys
            // are used up.
            if (next_ >= keys_.size()) throw ProgramExit{0};
            const ScriptKey& k = keys_[next_++];
            if (k.kind == ScriptKey::Idle) {
                if (wait) continue;
                // This poll counts as the first: <Idle 3> returns no key here, leaves 2 for the
                // following polls, and the fourth poll gets the next entry.
                idle_left_ = k.idle - 1;
                return {};
            }
            return {k.kind == ScriptKey::Extended ? RawKey::Extended : RawKey::Char, k.code};
        }
    }
    void beep(Pc&) override {}
    void present(Pc&) override {}
    void poll_interrupts(Pc&) override { throw_on_exit_signal(); }

private:
    std::vector<ScriptKey> keys_;
    size_t next_ = 0;
    long long idle_left_ = 0;
};

}  // namespace

std::unique_ptr<Frontend> make_scripted_frontend(std::vector<ScriptKey> keys) {
    return std::make_unique<ScriptedFrontend>(std::move(keys));
}

std::unique_ptr<Frontend> make_scripted_frontend(std::string_view notation) {
    std::vector<ScriptKey> keys;
    std::string error;
    if (!parse_key_script(notation, keys, error)) throw std::invalid_argument(error);
    return make_scripted_frontend(std::move(keys));
}

}  // namespace zorp

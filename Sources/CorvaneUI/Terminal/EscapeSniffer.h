#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace corvane::ui {

// Reads the program's output alongside the emulator for what libvterm 0.1.4 drops or cuts short:
// OSC strings whole (its own buffer keeps 64 bytes, too few for an OSC 52 copy), the private
// modes it does not report (focus events, bracketed paste, synchronized output, cursor keys),
// the keypad mode, "erase scrollback" (CSI 3 J) and a full reset. It keeps its place across
// chunks, so a sequence split between two reads is still seen once.
class EscapeSniffer {
public:
    // OSC payloads longer than this are dropped whole rather than held without end.
    static constexpr std::size_t maxOscBytes = 8 * 1024 * 1024;

    struct PrivateMode {
        int mode = 0;
        bool set = false;
        bool operator==(const PrivateMode &) const = default;
    };
    struct KeypadMode {
        bool application = false;
        bool operator==(const KeypadMode &) const = default;
    };
    struct EraseScrollback {
        bool operator==(const EraseScrollback &) const = default;
    };
    struct FullReset {
        bool operator==(const FullReset &) const = default;
    };
    // A carriage return or line feed is about to be processed; reported at its own offset, so
    // that the emulator is fed up to just before it.
    struct LineEnd {
        bool operator==(const LineEnd &) const = default;
    };
    struct Osc {
        int code = -1; // -1 when the string does not start with a number
        std::string payload;
        // How the program ended it, so that an answer can end the same way.
        bool belTerminated = false;
        bool operator==(const Osc &) const = default;
    };
    using Event = std::variant<PrivateMode, KeypadMode, EraseScrollback, FullReset, LineEnd, Osc>;
    // Called with each event and the offset just past the sequence's last byte in the chunk
    // (for a line end: the offset of the byte itself).
    using Sink = std::function<void(const Event &, std::size_t end)>;

    void scan(std::string_view chunk, const Sink &sink);

private:
    enum class State { ground, escape, csi, osc, oscEscape, string };

    void startEscape();
    void takeEscape(char c, std::size_t at, const Sink &sink);

    void finishCsi(std::size_t end, const Sink &sink);
    void finishOsc(bool bel, std::size_t end, const Sink &sink);

    State state_ = State::ground;
    // Whether the escape read so far holds an intermediate byte (ESC ( B and its kind).
    bool escapeIntermediate_ = false;
    std::string csi_;
    // Whether the CSI read so far may be one that is reported.
    bool csiMatters_ = false;
    std::string osc_;
    bool oscOverflow_ = false;
};

} // namespace corvane::ui

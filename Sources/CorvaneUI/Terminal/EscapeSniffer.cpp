#include "CorvaneUI/Terminal/EscapeSniffer.h"

#include <charconv>

namespace corvane::ui {

namespace {

constexpr char esc = '\x1b';
constexpr char bel = '\x07';
constexpr std::size_t maxCsiBytes = 64;

bool cancels(char c) {
    return c == '\x18' || c == '\x1a';
}

bool endsText(char c) {
    return c == esc || c == '\r' || c == '\n';
}

} // namespace

void EscapeSniffer::scan(std::string_view chunk, const Sink &sink) {
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        // Most of the output is text, where only an escape or a line end matters.
        if (state_ == State::ground) {
            while (i < chunk.size() && !endsText(chunk[i]))
                ++i;
            if (i == chunk.size())
                break;
        }
        const char c = chunk[i];
        // A line end runs inside a sequence or string too, which goes on after it (an OSC
        // keeps it in its payload, as before).
        if ((c == '\r' || c == '\n') && state_ != State::ground) {
            sink(LineEnd{}, i);
            if (state_ != State::osc)
                continue;
        }
        switch (state_) {
        case State::ground:
            if (c == esc)
                startEscape();
            else if (c == '\r' || c == '\n')
                sink(LineEnd{}, i);
            break;
        case State::escape:
            takeEscape(c, i, sink);
            break;
        case State::csi:
            if (c == esc) {
                startEscape();
            } else if (cancels(c)) {
                state_ = State::ground;
            } else if (c >= 0x40 && c <= 0x7e) {
                state_ = State::ground;
                if (csiMatters_) {
                    csi_ += c;
                    finishCsi(i + 1, sink);
                }
            } else if (c >= 0x20 && csiMatters_) {
                if (csi_.size() < maxCsiBytes)
                    csi_ += c;
                // Only a private mode (a leading "?") or "erase scrollback" (3 J) is reported:
                // the bytes of any other go unkept.
                csiMatters_ = csi_.front() == '?' || csi_ == "3";
            }
            break;
        case State::osc:
            if (c == bel) {
                state_ = State::ground;
                finishOsc(true, i + 1, sink);
            } else if (c == esc) {
                state_ = State::oscEscape;
            } else if (cancels(c)) {
                state_ = State::ground;
            } else if (!oscOverflow_) {
                if (osc_.size() < maxOscBytes)
                    osc_ += c;
                else
                    oscOverflow_ = true;
            }
            break;
        case State::oscEscape:
            if (c == '\\') {
                state_ = State::ground;
                finishOsc(false, i + 1, sink);
            } else {
                // An escape that is not a string terminator abandons the string and starts a
                // sequence of its own.
                startEscape();
                --i;
            }
            break;
        case State::string:
            // Any escape ends the string, its terminator and the start of another sequence
            // alike, and so does a BEL.
            if (c == esc)
                startEscape();
            else if (cancels(c) || c == bel)
                state_ = State::ground;
            break;
        }
    }
}

void EscapeSniffer::startEscape() {
    state_ = State::escape;
    escapeIntermediate_ = false;
}

// As libvterm 0.1.4 reads an escape: a control runs inside it, an intermediate or a byte it
// takes for none (NUL, DEL, one past ASCII) keeps it going, and a CSI, OSC or DCS may follow
// intermediates. It knows no SOS, PM or APC string: ESC X, ESC ^ and ESC _ end there, and what
// follows is read as text, escapes and all.
void EscapeSniffer::takeEscape(char c, std::size_t at, const Sink &sink) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == esc) {
        startEscape();
        return;
    }
    if (cancels(c)) {
        state_ = State::ground;
        return;
    }
    if (byte < 0x20)
        return;
    if (byte < 0x30) {
        escapeIntermediate_ = true;
        return;
    }
    if (byte >= 0x7f)
        return;
    state_ = State::ground;
    switch (c) {
    case '[':
        csi_.clear();
        csiMatters_ = true;
        state_ = State::csi;
        return;
    case ']':
        osc_.clear();
        oscOverflow_ = false;
        state_ = State::osc;
        return;
    case 'P':
        state_ = State::string;
        return;
    default:
        break;
    }
    if (escapeIntermediate_)
        return;
    if (c == 'c')
        sink(FullReset{}, at + 1);
    else if (c == '=')
        sink(KeypadMode{true}, at + 1);
    else if (c == '>')
        sink(KeypadMode{false}, at + 1);
}

void EscapeSniffer::finishCsi(std::size_t end, const Sink &sink) {
    const char final = csi_.back();
    std::string_view body(csi_.data(), csi_.size() - 1);
    const bool isPrivate = !body.empty() && body.front() == '?';
    if (isPrivate)
        body.remove_prefix(1);
    if (isPrivate && (final == 'h' || final == 'l')) {
        while (!body.empty()) {
            const std::size_t semicolon = body.find(';');
            const std::string_view part = body.substr(0, semicolon);
            int mode = 0;
            const auto [ptr, error] = std::from_chars(part.data(), part.data() + part.size(), mode);
            if (error == std::errc() && ptr == part.data() + part.size())
                sink(PrivateMode{mode, final == 'h'}, end);
            if (semicolon == std::string_view::npos)
                break;
            body.remove_prefix(semicolon + 1);
        }
    } else if (!isPrivate && final == 'J' && body == "3") {
        sink(EraseScrollback{}, end);
    }
}

void EscapeSniffer::finishOsc(bool belTerminated, std::size_t end, const Sink &sink) {
    if (oscOverflow_)
        return;
    Osc event;
    event.belTerminated = belTerminated;
    const std::size_t semicolon = osc_.find(';');
    const std::string_view number = std::string_view(osc_).substr(0, semicolon);
    int code = 0;
    const auto [ptr, error] = std::from_chars(number.data(), number.data() + number.size(), code);
    event.code = (error == std::errc() && ptr == number.data() + number.size() && !number.empty())
                     ? code
                     : -1;
    if (semicolon != std::string::npos)
        event.payload = osc_.substr(semicolon + 1);
    osc_.clear();
    sink(event, end);
}

} // namespace corvane::ui

#include "CorvaneUI/Terminal/VtInputGuard.h"

#include "CorvaneUI/Terminal/WidthStandIn.h"

#include <algorithm>

namespace corvane::ui {

namespace {

constexpr char cancel = 0x18;
constexpr std::string_view replacement = "\xef\xbf\xbd";
constexpr long countLimit = 1'000'000;

std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xc2 && lead <= 0xdf)
        return 2;
    if (lead >= 0xe0 && lead <= 0xef)
        return 3;
    if (lead >= 0xf0 && lead <= 0xf4)
        return 4;
    return 0;
}

bool isContinuation(unsigned char c) {
    return (c & 0xc0) == 0x80;
}

// Whether `c` may follow `lead` as the second byte (no overlong forms, no surrogates, nothing
// past U+10FFFF).
bool fitsSecond(unsigned char lead, unsigned char c) {
    switch (lead) {
    case 0xe0:
        return c >= 0xa0 && c <= 0xbf;
    case 0xed:
        return c >= 0x80 && c <= 0x9f;
    case 0xf0:
        return c >= 0x90 && c <= 0xbf;
    case 0xf4:
        return c >= 0x80 && c <= 0x8f;
    default:
        return isContinuation(c);
    }
}

// U+0080 to U+009F in UTF-8.
bool isC1Control(std::string_view character) {
    return static_cast<unsigned char>(character[0]) == 0xc2 &&
           static_cast<unsigned char>(character[1]) < 0xa0;
}

bool isPrintableAscii(unsigned char c) {
    return c >= 0x20 && c < 0x7f;
}

// The code point of one whole, valid UTF-8 character of two to four bytes.
char32_t codePoint(std::string_view character) {
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(character[i]) & 0xff; };
    if (character.size() == 2)
        return (byte(0) & 0x1f) << 6 | (byte(1) & 0x3f);
    if (character.size() == 3)
        return (byte(0) & 0x0f) << 12 | (byte(1) & 0x3f) << 6 | (byte(2) & 0x3f);
    return (byte(0) & 0x07) << 18 | (byte(1) & 0x3f) << 12 | (byte(2) & 0x3f) << 6 |
           (byte(3) & 0x3f);
}

bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

} // namespace

void VtInputGuard::noteText(const std::string &out) {
    if (!singleShift_)
        return;
    singleShift_ = false;
    textBreaks_.push_back(out.size());
}

void VtInputGuard::noteAsciiAfterOther(const std::string &out) {
    // libvterm decodes ASCII that follows other text in one run with it, as UTF-8, which passes
    // over the character set in place: cut there, ASCII gets its own run and its set.
    if (otherCharacterSet_ && endsInText_ && last_ == Last::other)
        textBreaks_.push_back(out.size());
}

void VtInputGuard::flushPending(std::string &out) {
    if (pending_.empty())
        return;
    // Cut short by something else: shown as U+FFFD.
    pending_.clear();
    out += replacement;
    noteText(out);
    endsInText_ = true;
    last_ = Last::other;
    lastCharacter_ = replacement;
    lastStandIn_ = 0;
}

bool VtInputGuard::firstArgumentKnown() const {
    // libvterm keeps the low 31 bits of a number however long: one that ran up to the count's
    // limit may name any mode.
    return csiCount_ < countLimit;
}

void VtInputGuard::noteAnsiMode(bool set) {
    // Only a lone argument says for certain which mode it is.
    const bool lone = csiSeparators_ == 0 && !csiDroppingArguments_ && firstArgumentKnown();
    if (set && !(lone && csiCount_ != 4))
        insertMaybe_ = true;
    else if (!set && lone && csiCount_ == 4)
        insertMaybe_ = false;
}

void VtInputGuard::notePrivateMode(bool set) {
    // libvterm sets or resets the first argument's mode alone.
    const bool origin = csiCount_ == 6;
    if (set && !(firstArgumentKnown() && !origin))
        originMaybe_ = true;
    else if (!set && csiPrivate_ && firstArgumentKnown() && origin)
        originMaybe_ = false;
}

void VtInputGuard::finishCsi(unsigned char final, int columns, std::string &out) {
    state_ = State::ground;
    if (final == 'h' || final == 'l') {
        const bool originBefore = originMaybe_;
        if (csiLeader_)
            notePrivateMode(final == 'h');
        else
            noteAnsiMode(final == 'h');
        out += static_cast<char>(final);
        if (originMaybe_ != originBefore)
            originTurns_.push_back(out.size());
        if (csiLeader_ && final == 'l')
            cursorRestores_.push_back(out.size());
        return;
    }
    if (final != 'b' || csiLeader_) {
        out += static_cast<char>(final);
        // DECSTBM. One with a leader sets no region in libvterm; it counts all the same.
        if (final == 'r')
            regionChanges_.push_back(out.size());
        return;
    }
    if (last_ == Last::ascii) {
        out += static_cast<char>(final);
        return;
    }
    out += cancel;
    if (last_ == Last::none)
        return;
    const long count = std::clamp<long>(csiCount_, 1, std::max(columns, 1));
    for (long k = 0; k < count; ++k) {
        if (lastStandIn_ != 0)
            standIns_.push_back({out.size(), lastStandIn_});
        out += lastCharacter_;
    }
    // What was handed on ends in that character: a mark in the next write belongs to it, as it
    // would if it came in this one.
    endsInText_ = true;
}

void VtInputGuard::takeCsiArgumentByte(unsigned char c, std::string &out) {
    csiArguments_ = true;
    if (c == ';' || c == ':') {
        csiFirstArgument_ = false;
        if (csiSeparators_ == maxCsiSeparators)
            csiDroppingArguments_ = true;
        else
            ++csiSeparators_;
    } else if (csiFirstArgument_) {
        csiCount_ = std::min(csiCount_ * 10 + (c - '0'), countLimit);
    }
    if (!csiDroppingArguments_)
        out += static_cast<char>(c);
}

std::size_t VtInputGuard::takeAsciiRun(std::string_view bytes, std::size_t at, std::string &out) {
    noteAsciiAfterOther(out);
    // A single shift takes the run's first character alone.
    const bool shifted = singleShift_;
    out += bytes[at];
    noteText(out);
    const std::size_t plainBegin = shifted ? out.size() : out.size() - 1;
    std::size_t end = at + 1;
    while (end < bytes.size() && isPrintableAscii(static_cast<unsigned char>(bytes[end])))
        ++end;
    out.append(bytes.substr(at + 1, end - at - 1));
    if (!otherCharacterSet_ && !insertMaybe_ && !protectedMaybe_ && out.size() > plainBegin)
        plainText_.push_back({plainBegin, out.size()});
    endsInText_ = true;
    last_ = Last::ascii;
    return end;
}

void VtInputGuard::takeGround(unsigned char c, std::string &out) {
    if (c < 0x80) {
        flushPending(out);
        if (isPrintableAscii(c))
            noteAsciiAfterOther(out);
        out += static_cast<char>(c);
        endsInText_ = isPrintableAscii(c);
        if (isPrintableAscii(c)) {
            noteText(out);
            last_ = Last::ascii;
        }
    } else if (!pending_.empty() &&
               (pending_.size() == 1 ? fitsSecond(static_cast<unsigned char>(pending_[0]), c)
                                     : isContinuation(c))) {
        pending_ += static_cast<char>(c);
        if (pending_.size() == 2 && isC1Control(pending_)) {
            // libvterm gives a C1 control written as UTF-8 a width of -1: it puts a glyph and
            // steps the cursor back, off the row's start, and a write cut after it steps back
            // other than one that goes on. It does nothing else with it, so it is dropped.
            pending_.clear();
        } else if (pending_.size() == pendingNeeds_) {
            takeCharacter(pending_, out);
            pending_.clear();
        }
    } else {
        flushPending(out);
        if (const std::size_t length = sequenceLength(c)) {
            pending_.assign(1, static_cast<char>(c));
            pendingNeeds_ = length;
        } else {
            out += replacement;
            noteText(out);
            endsInText_ = true;
            last_ = Last::other;
            lastCharacter_ = replacement;
            lastStandIn_ = 0;
        }
    }
}

void VtInputGuard::takeCharacter(std::string_view character, std::string &out) {
    // Under a character set other than ASCII, libvterm decodes ASCII text apart from UTF-8: a
    // character of several bytes after it starts a new run.
    if (endsInText_ && last_ == Last::ascii)
        textBreaks_.push_back(out.size());
    const char32_t code = codePoint(character);
    lastStandIn_ = 0;
    if (const char32_t standIn = WidthStandIn::standInFor(code)) {
        standIns_.push_back({out.size(), code});
        character =
            standIn == WidthStandIn::wide ? WidthStandIn::wideUtf8 : WidthStandIn::narrowUtf8;
        lastStandIn_ = code;
    }
    out.append(character);
    noteText(out);
    endsInText_ = true;
    lastCharacter_.assign(character);
    last_ = Last::other;
}

std::size_t VtInputGuard::wholeCharacter(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = sequenceLength(lead);
    if (length == 0 || bytes.size() - at < length ||
        !fitsSecond(lead, static_cast<unsigned char>(bytes[at + 1])))
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!isContinuation(static_cast<unsigned char>(bytes[at + k])))
            return 0;
    return isC1Control(bytes.substr(at, 2)) ? 0 : length;
}

std::size_t VtInputGuard::takeCsiDigits(std::string_view bytes, std::size_t at, std::string &out) {
    std::size_t end = at;
    for (; end < bytes.size() && isDigit(static_cast<unsigned char>(bytes[end])); ++end)
        if (csiFirstArgument_)
            csiCount_ = std::min(csiCount_ * 10 + (bytes[end] - '0'), countLimit);
    csiArguments_ = true;
    endsInText_ = false;
    if (!csiDroppingArguments_)
        out.append(bytes.substr(at, end - at));
    return end;
}

void VtInputGuard::takeEscape(unsigned char c, std::string &out) {
    out += static_cast<char>(c);
    // Controls run inside an escape, intermediates and bytes past ASCII stay in it (as in
    // libvterm); a CSI or string may follow intermediates.
    if (c < 0x30 || c >= 0x80) {
        if (c >= 0x20 && c < 0x30)
            escapeIntermediate_ = true;
        return;
    }
    if (c == '[') {
        state_ = State::csi;
        csiLeader_ = csiArguments_ = csiPrivate_ = false;
        csiFirstArgument_ = true;
        csiDroppingArguments_ = false;
        csiSeparators_ = 0;
        csiCount_ = 0;
    } else if (c == ']' || c == 'P') {
        state_ = State::string;
    } else {
        if ((c == 'N' || c == 'O') && !escapeIntermediate_)
            singleShift_ = true;
        if (c == '8' && !escapeIntermediate_)
            cursorRestores_.push_back(out.size());
        // A full reset ends insert and origin mode and sets the whole screen as the region.
        if (c == 'c' && !escapeIntermediate_) {
            if (originMaybe_)
                originTurns_.push_back(out.size());
            insertMaybe_ = originMaybe_ = false;
            regionChanges_.push_back(out.size());
        }
        // ESC ( 0 and its kind put another character set in place of ASCII; ESC ( B names
        // ASCII itself.
        if (escapeIntermediate_ && c != 'B')
            otherCharacterSet_ = true;
        if (escapeIntermediate_)
            characterSetNamed_ = true;
        // libvterm 0.1.4 knows no SOS, PM or APC string: ESC X, ESC ^ and ESC _ end there, and
        // it prints what follows as text, as this reads it too.
        state_ = State::ground;
    }
}

void VtInputGuard::takeCsi(unsigned char c, int columns, std::string &out) {
    if (c >= 0x40 && c <= 0x7e) {
        finishCsi(c, columns, out);
        return;
    }
    if (c >= '0' && c <= ';') {
        takeCsiArgumentByte(c, out);
        return;
    }
    out += static_cast<char>(c);
    if (c < 0x20)
        return;
    if (c >= 0x3c && c <= 0x3f && !csiArguments_) {
        csiPrivate_ = !csiLeader_ && c == '?';
        csiLeader_ = true;
    } else if (c >= 0x20 && c <= 0x2f) {
        state_ = State::csiIntermediate;
        csiQuote_ = c == '"';
    } else {
        // Not a CSI after all; libvterm drops it with this byte. Which character a repeat would
        // take is not certain any more.
        state_ = State::ground;
        if (c >= 0x80) {
            last_ = Last::other;
            lastCharacter_ = replacement;
            lastStandIn_ = 0;
        }
    }
}

void VtInputGuard::takeCsiIntermediate(unsigned char c, std::string &out) {
    out += static_cast<char>(c);
    csiQuote_ = csiQuote_ || c == '"';
    if (c < 0x30)
        return;
    state_ = State::ground;
    if (c == 'q' && csiQuote_)
        protectedMaybe_ = true;
}

void VtInputGuard::takeString(unsigned char c, std::string &out) {
    out += static_cast<char>(c);
    if (c == 0x07) {
        state_ = State::ground;
    } else if (c >= 0x80) {
        // libvterm 0.1.4 prints some strings it does not know: the width of what it printed
        // last is not certain.
        last_ = Last::other;
        lastCharacter_ = replacement;
        lastStandIn_ = 0;
    }
}

void VtInputGuard::filter(std::string_view bytes, int columns, std::string &out) {
    out.reserve(out.size() + pending_.size() + bytes.size());
    textBreaks_.clear();
    plainText_.clear();
    cursorRestores_.clear();
    standIns_.clear();
    originMaybeBefore_ = originMaybe_;
    originTurns_.clear();
    regionChangesBefore_ += regionChanges_.size();
    regionChanges_.clear();
    // Where in `out` the sequence open at the end began, if it began in this call.
    std::size_t sequenceBegin = std::string::npos;
    const std::size_t outBegin = out.size();
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        if (state_ == State::ground && pending_.empty() && isPrintableAscii(c)) {
            at = takeAsciiRun(bytes, at, out);
            continue;
        }
        // Characters of several bytes and a CSI's numbers come whole, most often: taken at once,
        // as byte by byte below.
        if (state_ == State::ground && pending_.empty() && c >= 0x80) {
            if (const std::size_t length = wholeCharacter(bytes, at)) {
                takeCharacter(bytes.substr(at, length), out);
                at += length;
                continue;
            }
        }
        if (state_ == State::csi && isDigit(c)) {
            at = takeCsiDigits(bytes, at, out);
            continue;
        }
        ++at;
        if (c == 0x00 || c == 0x7f)
            continue;
        if (c == 0x18 || c == 0x1a || c == 0x1b) {
            // CAN and SUB cancel any sequence; ESC starts one, from any state, strings included.
            flushPending(out);
            sequenceBegin = out.size();
            out += static_cast<char>(c);
            endsInText_ = false;
            escapeIntermediate_ = false;
            state_ = c == 0x1b ? State::escape : State::ground;
            continue;
        }
        // Whatever a sequence holds is not text.
        if (state_ != State::ground)
            endsInText_ = false;
        switch (state_) {
        case State::ground:
            takeGround(c, out);
            break;
        case State::escape:
            takeEscape(c, out);
            break;
        case State::csi:
            takeCsi(c, columns, out);
            break;
        case State::csiIntermediate:
            takeCsiIntermediate(c, out);
            break;
        case State::string:
            takeString(c, out);
            break;
        }
    }
    if (state_ == State::ground)
        openSequence_.clear();
    else if (sequenceBegin != std::string::npos)
        keepOpenSequence(out, sequenceBegin, true);
    else
        keepOpenSequence(out, outBegin, false);
}

void VtInputGuard::keepOpenSequence(const std::string &out, std::size_t begin, bool startedHere) {
    if (startedHere)
        openSequence_.clear();
    const std::size_t room = maxOpenSequence - std::min(openSequence_.size(), maxOpenSequence);
    openSequence_.append(out, begin, std::min(room, out.size() - begin));
}

bool VtInputGuard::originModeMaybeAt(std::size_t offset) const {
    // Each turn flips it.
    const auto turns =
        std::upper_bound(originTurns_.begin(), originTurns_.end(), offset) - originTurns_.begin();
    return originMaybeBefore_ != (turns % 2 == 1);
}

std::uint64_t VtInputGuard::regionChangesAt(std::size_t offset) const {
    return regionChangesBefore_ +
           static_cast<std::uint64_t>(
               std::upper_bound(regionChanges_.begin(), regionChanges_.end(), offset) -
               regionChanges_.begin());
}

std::size_t VtInputGuard::characterBoundary(std::string_view bytes, std::size_t limit) {
    if (bytes.size() <= limit)
        return bytes.size();
    std::size_t end = limit;
    while (end > 0 && limit - end < 3 && isContinuation(static_cast<unsigned char>(bytes[end])))
        --end;
    return end == 0 || isContinuation(static_cast<unsigned char>(bytes[end])) ? limit : end;
}

} // namespace corvane::ui

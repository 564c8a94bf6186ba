/*
 * Makes machine ids either by hashing an identity or by parsing text that already has the id's
 * form. JSON decoding goes through the same parse, so a decoded id meets the same check.
 */
#include "model/MachineID.h"

#include "model/Bytes.h"
#include "model/Json.h"
#include "model/Sha256.h"

namespace corvane {

bool MachineID::isValid(std::string_view text) {
    if (text.size() != length)
        return false;
    for (char c : text) {
        bool digit = c >= '0' && c <= '9';
        bool lowerHex = c >= 'a' && c <= 'f';
        if (!digit && !lowerHex)
            return false;
    }
    return true;
}

std::optional<MachineID> MachineID::fromRawValue(std::string_view text) {
    if (!isValid(text))
        return std::nullopt;
    return MachineID(std::string(text));
}

MachineID MachineID::fromIdentity(std::string_view identity) {
    const Sha256Digest digest = sha256(identity);
    // 12 / 2 = 6 digest bytes, at two digits each, give the 12 characters that isValid demands;
    // the constructor itself checks nothing.
    return MachineID(bytes::hex(std::span(digest).first(length / 2)));
}

MachineID MachineID::fromJson(const Json &value) {
    std::string text = json::string(value);
    if (auto id = fromRawValue(text))
        return *id;
    throw DecodingError::corrupted("Cannot initialize MachineID from invalid String value " + text);
}

Json MachineID::toJson() const {
    return rawValue_;
}

} // namespace corvane

#include "model/MachineID.h"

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
    static constexpr char digits[] = "0123456789abcdef";
    Sha256Digest digest = sha256(identity);
    std::string text;
    for (std::size_t i = 0; i < length / 2; ++i) {
        text.push_back(digits[digest[i] >> 4]);
        text.push_back(digits[digest[i] & 15]);
    }
    return MachineID(std::move(text));
}

MachineID MachineID::fromJson(const Json &value) {
    std::string text = json::string(value);
    if (auto id = fromRawValue(text))
        return *id;
    throw DecodingError::corrupted("Cannot initialize MachineID from invalid String value " + text);
}

} // namespace corvane

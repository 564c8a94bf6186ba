/*
 * Converts bytes to and from text, Base64 and JSON, and writes them as hexadecimal. Both Base64
 * encoders share one loop over three-byte groups, and the decoder reverses it four characters at a
 * time. The JSON pair builds on these, turning the decoder's empty optional into an exception.
 */
#include "model/Bytes.h"
#include "model/Json.h"

namespace corvane::bytes {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // Also the answer for '=', so padding anywhere the decoder does not expect it makes the text
    // invalid.
    return -1;
}

std::string encode(const std::uint8_t *data, std::size_t size) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        std::uint32_t chunk = static_cast<std::uint32_t>(data[i]) << 16;
        if (i + 1 < size)
            chunk |= static_cast<std::uint32_t>(data[i + 1]) << 8;
        if (i + 2 < size)
            chunk |= data[i + 2];
        out.push_back(alphabet[(chunk >> 18) & 63]);
        out.push_back(alphabet[(chunk >> 12) & 63]);
        // A missing byte left zeros in the chunk, and its character is written as '='. The single
        // byte 0x4D gives the values 19 and 16 and two pads: "TQ==".
        out.push_back(i + 1 < size ? alphabet[(chunk >> 6) & 63] : '=');
        out.push_back(i + 2 < size ? alphabet[chunk & 63] : '=');
    }
    return out;
}

} // namespace

Bytes fromText(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string toText(const Bytes &value) {
    return std::string(value.begin(), value.end());
}

std::string base64Encode(const Bytes &value) {
    return encode(value.data(), value.size());
}

std::string base64Encode(std::string_view value) {
    return encode(reinterpret_cast<const std::uint8_t *>(value.data()), value.size());
}

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int a = sextet(text[i]), b = sextet(text[i + 1]);
        if (a < 0 || b < 0)
            return std::nullopt;
        int padding = 0;
        // Only the final group may be padded. "TWE=" has the values 19, 22 and 4 with padding 1,
        // making the chunk 0x4D6100, of which the two bytes 0x4D and 0x61 are kept.
        if (last && text[i + 3] == '=')
            padding = text[i + 2] == '=' ? 2 : 1;
        int c = padding >= 2 ? 0 : sextet(text[i + 2]);
        int d = padding >= 1 ? 0 : sextet(text[i + 3]);
        if (c < 0 || d < 0)
            return std::nullopt;
        std::uint32_t chunk = (static_cast<std::uint32_t>(a) << 18) |
                              (static_cast<std::uint32_t>(b) << 12) |
                              (static_cast<std::uint32_t>(c) << 6) | static_cast<std::uint32_t>(d);
        out.push_back(static_cast<std::uint8_t>(chunk >> 16));
        if (padding < 2)
            out.push_back(static_cast<std::uint8_t>(chunk >> 8));
        if (padding < 1)
            out.push_back(static_cast<std::uint8_t>(chunk));
    }
    return out;
}

std::string hex(std::span<const std::uint8_t> value, HexCase letters) {
    const char *digits = letters == HexCase::lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 2);
    for (std::uint8_t byte : value) {
        // High four bits first: 0xAF becomes "af" in lower case.
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

Json toJson(const Bytes &value) {
    return base64Encode(value);
}

Bytes fromJson(const Json &value) {
    // An empty string decodes to empty bytes, not to an absent value, so it does not throw below.
    auto decoded = base64Decode(json::string(value));
    if (!decoded) {
        throw DecodingError::corrupted("Encountered Data is not valid Base64.");
    }
    return *decoded;
}

} // namespace corvane::bytes

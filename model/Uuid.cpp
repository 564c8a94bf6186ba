/*
 * Creates, reads and prints UUIDs over one 16-byte array held in the order the text shows, so a
 * parsed value prints back the same digits, in lower case unless upper is asked for.
 */
#include "model/Uuid.h"
#include "model/Bytes.h"

#include <cctype>
#include <openssl/rand.h>
#include <random>

namespace corvane {

Uuid Uuid::random() {
    Storage bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        // Any result but 1 means OpenSSL gave no random bytes, so the whole array is filled here,
        // from the low eight bits of each draw.
        std::random_device device;
        for (auto &byte : bytes)
            byte = static_cast<std::uint8_t>(device());
    }
    // The high nibble of byte 6 becomes the version, 4, and the top two bits of byte 8 the
    // variant, binary 10: 0xFF turns into 0x4F and 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    Storage bytes{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        // Each group between hyphens has an even length, so i + 1 never lands on a hyphen position
        // or past the end, and the 32 digits fill exactly 16 bytes. "7f" gives 7 << 4 | 15 = 127.
        int high = nibble(text[i]), low = nibble(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::lowercaseText() const {
    const std::span<const std::uint8_t> all(bytes_);
    return bytes::hex(all.subspan(0, 4)) + '-' + bytes::hex(all.subspan(4, 2)) + '-' +
           bytes::hex(all.subspan(6, 2)) + '-' + bytes::hex(all.subspan(8, 2)) + '-' +
           bytes::hex(all.subspan(10));
}

std::string Uuid::uppercaseText() const {
    std::string text = lowercaseText();
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace corvane

std::size_t std::hash<corvane::Uuid>::operator()(const corvane::Uuid &uuid) const noexcept {
    std::string_view view(reinterpret_cast<const char *>(uuid.bytes().data()), uuid.bytes().size());
    return std::hash<std::string_view>{}(view);
}

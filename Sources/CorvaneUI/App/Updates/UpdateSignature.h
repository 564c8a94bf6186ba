#pragma once

#include <string_view>

namespace corvane::ui::UpdateSignature {

// Whether `signatureBase64` is a valid Ed25519 signature of `data` under the raw 32-byte public
// key `publicKeyBase64`. Anything malformed is simply not valid.
bool isValid(std::string_view data, std::string_view signatureBase64,
             std::string_view publicKeyBase64);

} // namespace corvane::ui::UpdateSignature

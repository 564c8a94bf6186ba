#include "model/Sha256.h"
#include "model/Bytes.h"

#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

namespace corvane {

Sha256Digest sha256(std::string_view data) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    Sha256Digest digest{};
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != 32) {
        throw std::runtime_error("SHA-256 is unavailable");
    }
    return digest;
}

std::string sha256Hex(std::string_view data) {
    return bytes::hex(sha256(data));
}

} // namespace corvane

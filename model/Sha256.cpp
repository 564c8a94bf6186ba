/*
 * Computes SHA-256 through OpenSSL, either in one call or over pieces. A stream is ready once
 * constructed, takes pieces through `add` and is closed by one call of `finish` or `hex`; the free
 * functions go through the same stream. A failure in OpenSSL throws `std::runtime_error`, a call
 * out of order `std::logic_error`.
 */
#include "model/Sha256.h"
#include "model/Bytes.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace corvane {

namespace {

[[noreturn]] void unavailable() {
    throw std::runtime_error("SHA-256 is unavailable");
}

} // namespace

struct Sha256Stream::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest{EVP_MD_CTX_new(),
                                                                   &EVP_MD_CTX_free};
    bool finished = false;
};

Sha256Stream::Sha256Stream() : context_(std::make_unique<Context>()) {
    // A failed allocation leaves a null context, so that is tested before OpenSSL gets it.
    if (!context_->digest || EVP_DigestInit_ex(context_->digest.get(), EVP_sha256(), nullptr) != 1)
        unavailable();
}

// Defined here because deleting `Context` needs its full definition.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::add(std::string_view piece) {
    if (context_->finished)
        throw std::logic_error("a finished digest takes no more bytes");
    if (EVP_DigestUpdate(context_->digest.get(), piece.data(), piece.size()) != 1)
        unavailable();
}

Sha256Digest Sha256Stream::finish() {
    if (context_->finished)
        throw std::logic_error("a digest is finished once");
    // Set before the final step, so a failed attempt also closes the stream.
    context_->finished = true;
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->digest.get(), digest.data(), &length) != 1 || length != 32)
        unavailable();
    return digest;
}

std::string Sha256Stream::hex() {
    return bytes::hex(finish());
}

Sha256Digest sha256(std::string_view data) {
    Sha256Stream stream;
    stream.add(data);
    return stream.finish();
}

std::string sha256Hex(std::string_view data) {
    return bytes::hex(sha256(data));
}

} // namespace corvane

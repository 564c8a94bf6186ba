/*
 * Checks a detached Ed25519 signature with OpenSSL. Both base64 texts are decoded strictly and
 * measured before OpenSSL sees them, and every failure on the way gives false.
 */
#include "CorvaneUI/App/Updates/UpdateSignature.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <memory>
#include <optional>

namespace corvane::ui {

namespace {

// Without the abort option Qt would skip illegal characters and decode the rest, so damaged text
// could still yield bytes.
std::optional<QByteArray> decodeBase64(std::string_view text) {
    auto result =
        QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

} // namespace

bool UpdateSignature::isValid(std::string_view data, std::string_view signatureBase64,
                              std::string_view publicKeyBase64) {
    const auto key = decodeBase64(publicKeyBase64);
    const auto signature = decodeBase64(signatureBase64);
    // A raw Ed25519 key has 32 bytes and a signature 64.
    if (!key || !signature || key->size() != 32 || signature->size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(key->constData()),
                                    static_cast<size_t>(key->size())),
        &EVP_PKEY_free);
    if (!publicKey)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL supports it
    // only through the one-shot EVP_DigestVerify() below.
    if (!context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return false;
    // Only 1 means a match; a mismatch gives 0 and other errors may give negative values, which
    // would count as true in a plain test.
    return EVP_DigestVerify(context.get(),
                            reinterpret_cast<const unsigned char *>(signature->constData()),
                            static_cast<size_t>(signature->size()),
                            reinterpret_cast<const unsigned char *>(data.data()), data.size()) == 1;
}

} // namespace corvane::ui

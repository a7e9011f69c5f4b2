#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

namespace murvel {

// Checks Ed25519 signatures made with the key that signs Murvel's releases.
class UpdateSignature {
public:
    // `publicKey`: the raw 32-byte key in base64, as the build carries it.
    explicit UpdateSignature(const QByteArray& publicKeyBase64);
    ~UpdateSignature();
    UpdateSignature(UpdateSignature&&) noexcept;

    // False when the key is missing or malformed: nothing will verify.
    bool isUsable() const { return m_key != nullptr; }

    // `signatureBase64`: the 64-byte signature in base64.
    bool verify(const QByteArray& data, const QByteArray& signatureBase64) const;
    // Reads the file without copying it into memory; false when it cannot be read.
    bool verifyFile(const QString& path, const QByteArray& signatureBase64) const;

private:
    bool verify(const unsigned char* data, size_t size, const QByteArray& signatureBase64) const;

    struct KeyDeleter {
        void operator()(EVP_PKEY* key) const;
    };
    std::unique_ptr<EVP_PKEY, KeyDeleter> m_key;
};

} // namespace murvel

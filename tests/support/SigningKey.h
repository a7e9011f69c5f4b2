#pragma once

#include <QByteArray>
#include <openssl/evp.h>

namespace murvel::test {

// An Ed25519 key made for the test run, signing as releases are signed.
class SigningKey {
public:
    SigningKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~SigningKey() { EVP_PKEY_free(m_key); }
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    QByteArray publicKeyBase64() const
    {
        unsigned char raw[32];
        size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(m_key, raw, &size);
        return QByteArray(reinterpret_cast<const char*>(raw), qsizetype(size)).toBase64();
    }

    QByteArray sign(const QByteArray& data) const
    {
        unsigned char signature[64];
        size_t size = sizeof signature;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(context, signature, &size, reinterpret_cast<const unsigned char*>(data.constData()),
                       size_t(data.size()));
        EVP_MD_CTX_free(context);
        return QByteArray(reinterpret_cast<const char*>(signature), qsizetype(size)).toBase64();
    }

private:
    EVP_PKEY* m_key;
};

} // namespace murvel::test

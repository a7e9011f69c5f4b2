#include "platform/feed/UpdateSignature.h"

#include "platform/feed/SmallOrderKeys.h"

#include <QFile>
#include <openssl/evp.h>

#include <algorithm>
#include <optional>

namespace murvel {

namespace {

constexpr int keyBytes = 32;
constexpr int signatureBytes = 64;

std::optional<QByteArray> strictBase64(const QByteArray& text, int expectedBytes)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != expectedBytes)
        return std::nullopt;
    return decoded.decoded;
}

bool hasSmallOrder(const QByteArray& raw)
{
    smallorderkeys::Key key{};
    std::copy(raw.begin(), raw.end(), key.begin());
    return smallorderkeys::hasSmallOrder(key);
}

} // namespace

void UpdateSignature::KeyDeleter::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

UpdateSignature::UpdateSignature(const QByteArray& publicKeyBase64)
{
    const auto raw = strictBase64(publicKeyBase64, keyBytes);
    if (!raw)
        return;
    if (hasSmallOrder(*raw)) {
        qWarning("The update key has small order, so forged signatures would verify: updates are unavailable");
        return;
    }
    m_key.reset(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char*>(raw->constData()), keyBytes));
}

UpdateSignature::~UpdateSignature() = default;
UpdateSignature::UpdateSignature(UpdateSignature&&) noexcept = default;

bool UpdateSignature::verify(const QByteArray& data, const QByteArray& signatureBase64) const
{
    return verify(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), signatureBase64);
}

bool UpdateSignature::verifyFile(const QString& path, const QByteArray& signatureBase64) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() == 0)
        return verify(QByteArray(), signatureBase64);
    const uchar* mapped = file.map(0, file.size());
    return mapped && verify(mapped, size_t(file.size()), signatureBase64);
}

bool UpdateSignature::verify(const unsigned char* data, size_t size, const QByteArray& signatureBase64) const
{
    const auto signature = strictBase64(signatureBase64, signatureBytes);
    if (!m_key || !signature)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 signs the message itself, in one pass: no separate digest.
    return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) == 1
        && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->constData()),
                            signatureBytes, data, size)
        == 1;
}

} // namespace murvel

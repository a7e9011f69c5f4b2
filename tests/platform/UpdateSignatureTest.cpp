#include "platform/feed/SmallOrderKeys.h"
#include "platform/feed/UpdateSignature.h"
#include "support/SigningKey.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

TEST(UpdateSignature, OnlyAWellFormedKeyCanVerify)
{
    const SigningKey key;
    struct Row {
        const char* name;
        QByteArray publicKey;
        bool usable;
    };
    const Row rows[] = {
        {"the key", key.publicKeyBase64(), true},
        {"with a line break", key.publicKeyBase64() + "\n", true},
        {"missing", QByteArray(), false},
        {"too short", key.publicKeyBase64().left(20), false},
        {"not base64", QByteArray(44, '*'), false},
        {"a signature instead", key.sign("data"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const UpdateSignature signature(row.publicKey);
        EXPECT_EQ(signature.isUsable(), row.usable);
        EXPECT_EQ(signature.verify("data", key.sign("data")), row.usable);
    }
}

// The build refuses these keys at compile time with the same check.
static_assert(smallorderkeys::isSmallOrderKeyBase64("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="));
static_assert(!smallorderkeys::isSmallOrderKeyBase64("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="));
static_assert(!smallorderkeys::isSmallOrderKeyBase64(""));

TEST(UpdateSignature, KeysOfSmallOrderAreRefused)
{
    const QByteArray zeroSignature = QByteArray(64, '\0').toBase64();
    for (const auto& y : smallorderkeys::smallOrderY) {
        for (const uint8_t sign : {0x00, 0x80}) {
            QByteArray raw(reinterpret_cast<const char*>(y.data()), qsizetype(y.size()));
            raw[31] = char(raw[31] | sign);
            SCOPED_TRACE(raw.toHex().toStdString());
            EXPECT_TRUE(smallorderkeys::isSmallOrderKeyBase64(raw.toBase64().toStdString()));
            const UpdateSignature signature(raw.toBase64());
            EXPECT_FALSE(signature.isUsable());
            EXPECT_FALSE(signature.verify("critical", zeroSignature));
        }
    }
    const SigningKey key;
    EXPECT_FALSE(smallorderkeys::isSmallOrderKeyBase64(key.publicKeyBase64().toStdString()));
}

TEST(UpdateSignature, AnythingButTheSignedBytesFails)
{
    const SigningKey key;
    const UpdateSignature signature(key.publicKeyBase64());
    const QByteArray data("release bytes");
    const QByteArray valid = key.sign(data);
    EXPECT_TRUE(signature.verify(data, valid));
    EXPECT_FALSE(signature.verify(data + "!", valid));
    EXPECT_FALSE(signature.verify(data, SigningKey().sign(data)));
    EXPECT_FALSE(signature.verify(data, valid.left(40)));
    EXPECT_FALSE(signature.verify(data, "not base64 at all"));

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(data);
    file.close();
    EXPECT_TRUE(signature.verifyFile(file.fileName(), valid));
    EXPECT_FALSE(signature.verifyFile(file.fileName() + ".missing", valid));
}

} // namespace
} // namespace murvel::test

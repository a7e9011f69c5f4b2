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

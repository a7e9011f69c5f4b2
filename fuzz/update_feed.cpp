// The update feed's signature (base64), NUL, the feed: checked against a key that signed the seed feeds,
// and against a key of small order, which must refuse everything; then parsed.
#include "FuzzInput.h"

#include "platform/feed/UpdateFeed.h"
#include "platform/feed/UpdateSignature.h"

using namespace murvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const UpdateSignature seedKey(QByteArrayLiteral("Sqjn2KGf0wDPh+fcOqIivUXJMdVybeKzQ3lchd2NEFE="));
    static const UpdateSignature zeroKey(QByteArray(32, '\0').toBase64());
    const auto input = fuzz::parts(fuzz::text(data, size), 2);
    const QByteArray signature(input[0].data(), qsizetype(input[0].size()));
    const QByteArray feed(input[1].data(), qsizetype(input[1].size()));

    FUZZ_CHECK(!zeroKey.verify(feed, signature));
    const auto validation = seedKey.verify(feed, signature) ? UpdateItem::SigningValidation::success
                                                            : UpdateItem::SigningValidation::unknown;
    try {
        const auto releases = UpdateFeed::parse(feed, validation);
        for (const auto& release : releases)
            FUZZ_CHECK(release.item.signingValidation == validation);
        UpdateFeed::newest(releases, QStringLiteral("41"));
    } catch (const UpdateFeed::Malformed&) {
    }
    return 0;
}

#include "voicepack/VoicePackSize.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>

namespace murvel {

namespace {

// The sha256 values are the digests of the published files at the pinned revisions.
QwenModel standardModel()
{
    return {
        QStringLiteral("mlx-community/Qwen3-ASR-1.7B-8bit"),
        QStringLiteral("a8379a2e2f9e313c9292cdf1af4055ab56d50d55"),
        {
            {QStringLiteral("chat_template.json"), 1161,
             QStringLiteral("75a8cfca24f00de72d796fbfed6858fc9614ef3dabd8696684cc3bc03a9c58ff")},
            {QStringLiteral("config.json"), 7188,
             QStringLiteral("1b76b3b6c655fc54595da025f7a96474ad9fa86363303fbdd61a7d8483ccfaf7")},
            {QStringLiteral("generation_config.json"), 142,
             QStringLiteral("1da527824d81e07118facff437e03f2e24a23311e3bdeb2368973fe77e5f275c")},
            {QStringLiteral("merges.txt"), 1671853,
             QStringLiteral("8831e4f1a044471340f7c0a83d7bd71306a5b867e95fd870f74d0c5308a904d5")},
            {QStringLiteral("model.safetensors"), 2463307541,
             QStringLiteral("bf304b009cc7eca79283056f787b44c952d24ac22cec787b39732bba3c23c13c")},
            {QStringLiteral("model.safetensors.index.json"), 78968,
             QStringLiteral("0a5d0ec11188602242ff81a9969883d0fdeb98cd5d85cd1413089d897c201af5")},
            {QStringLiteral("preprocessor_config.json"), 330,
             QStringLiteral("45e120a4eda2c20c5d7f2ea9354e63536bf35e27aa573fb7cdf78017b378770d")},
            {QStringLiteral("tokenizer_config.json"), 12487,
             QStringLiteral("4942d005604266809309cabc9f4e9cb89ce855d59b14681fdc0e1cc62ea26c4c")},
            {QStringLiteral("vocab.json"), 2776833,
             QStringLiteral("ca10d7e9fb3ed18575dd1e277a2579c16d108e32f27439684afa0e10b1440910")},
        },
    };
}

QwenModel lightModel()
{
    return {
        QStringLiteral("mlx-community/Qwen3-ASR-0.6B-8bit"),
        QStringLiteral("89e96d92ba34aca20b3e29fb10cc284097d1219f"),
        {
            {QStringLiteral("chat_template.json"), 1161,
             QStringLiteral("75a8cfca24f00de72d796fbfed6858fc9614ef3dabd8696684cc3bc03a9c58ff")},
            {QStringLiteral("config.json"), 7187,
             QStringLiteral("5d104a945fed08728ab010f12bf3ce5ab4d0794bba276d81bff5bd83ae9d2be0")},
            {QStringLiteral("generation_config.json"), 142,
             QStringLiteral("1da527824d81e07118facff437e03f2e24a23311e3bdeb2368973fe77e5f275c")},
            {QStringLiteral("merges.txt"), 1671853,
             QStringLiteral("8831e4f1a044471340f7c0a83d7bd71306a5b867e95fd870f74d0c5308a904d5")},
            {QStringLiteral("model.safetensors"), 1006229426,
             QStringLiteral("b5bfe4abc1b4c6e58b633096682ec2b6297298add1527119936107d211adf0e8")},
            {QStringLiteral("model.safetensors.index.json"), 71815,
             QStringLiteral("caa32ece76c395ba241533eb4aceb0efbc72488ef3d8d2fd3c677ce068dad57d")},
            {QStringLiteral("preprocessor_config.json"), 330,
             QStringLiteral("45e120a4eda2c20c5d7f2ea9354e63536bf35e27aa573fb7cdf78017b378770d")},
            {QStringLiteral("tokenizer_config.json"), 12487,
             QStringLiteral("4942d005604266809309cabc9f4e9cb89ce855d59b14681fdc0e1cc62ea26c4c")},
            {QStringLiteral("vocab.json"), 2776833,
             QStringLiteral("ca10d7e9fb3ed18575dd1e277a2579c16d108e32f27439684afa0e10b1440910")},
        },
    };
}

} // namespace

std::optional<VoicePackSize> VoicePackSize::fromRawValue(const QString& rawValue)
{
    for (VoicePackSize size : allCases()) {
        if (size.rawValue() == rawValue)
            return size;
    }
    return std::nullopt;
}

QString VoicePackSize::rawValue() const
{
    return m_value == standard ? QStringLiteral("standard") : QStringLiteral("light");
}

const QwenModel& VoicePackSize::model() const
{
    static const QwenModel standardEntry = standardModel();
    static const QwenModel lightEntry = lightModel();
    return m_value == standard ? standardEntry : lightEntry;
}

QString VoicePackSize::title() const
{
    return m_value == standard ? QCoreApplication::translate("VoicePackSize", "Standard")
                               : QCoreApplication::translate("VoicePackSize", "Light");
}

QString VoicePackSize::sizeText() const
{
    const double gigabytes = double(model().totalBytes()) / 1e9;
    const double oneDecimal = std::round(gigabytes * 10) / 10;
    // Shortest form of the rounded value: a fraction digit only when it is not zero.
    const QString number = QLocale().toString(oneDecimal, 'f', QLocale::FloatingPointShortest);
    return QCoreApplication::translate("VoicePackSize", "%1 GB").arg(number);
}

QString VoicePackSize::summary() const
{
    if (m_value == standard)
        return QCoreApplication::translate("VoicePackSize", "About %1 to download. More accurate, uses more memory.")
            .arg(sizeText());
    return QCoreApplication::translate("VoicePackSize",
                                       "About %1 to download. Uses less memory; accuracy may be slightly lower.")
        .arg(sizeText());
}

} // namespace murvel

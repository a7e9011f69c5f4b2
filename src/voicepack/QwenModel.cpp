#include "voicepack/QwenModel.h"

#include "common/DataDirectory.h"

#include <numeric>

namespace murvel {

namespace {

const QString primaryHub = QStringLiteral("https://huggingface.co");
const QString mirrorHub = QStringLiteral("https://hf-mirror.com");

bool isOrdinaryComponent(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

qint64 QwenModel::totalBytes() const
{
    return std::accumulate(files.begin(), files.end(), qint64(0),
                           [](qint64 sum, const ModelFile& file) { return sum + file.bytes; });
}

QList<QUrl> QwenModel::sources() const
{
    return {
        QUrl(primaryHub + QLatin1Char('/') + repository + QStringLiteral("/resolve/") + revision + QLatin1Char('/')),
        QUrl(mirrorHub + QStringLiteral("/models/") + repository + QStringLiteral("/resolve/master/")),
    };
}

QString QwenModel::defaultDirectory() const
{
    return dataDirectory() + QStringLiteral("/Models/") + repositoryName() + QLatin1Char('/') + revision;
}

QString QwenModel::repositoryName() const
{
    const QStringList components = repository.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return components.isEmpty() ? repository : components.last();
}

bool QwenModel::hasSafePaths() const
{
    return isOrdinaryComponent(repositoryName()) && isOrdinaryComponent(revision)
        && std::all_of(files.begin(), files.end(),
                       [](const ModelFile& file) { return isOrdinaryComponent(file.name); });
}

} // namespace murvel

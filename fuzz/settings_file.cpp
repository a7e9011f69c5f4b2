// The settings file: every key in it read back through the typed settings.
#include "FuzzInput.h"

#include "platform/qt/FileSettings.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace murvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto path = fuzz::write("settings.json", fuzz::text(data, size));
    const FileSettings settings(QString::fromStdString(path.string()));
    const QJsonObject keys = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))).object();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        settings.value(it.key());
        settings.boolValue(it.key());
        settings.dictionaryValue(it.key());
    }
    return 0;
}

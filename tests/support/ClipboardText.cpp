#include "support/ClipboardText.h"

#include "support/EventLoop.h"

namespace murvel::test {

QString clipboardText(Pasteboard& pasteboard)
{
    std::optional<QString> text;
    [](Pasteboard& pasteboard, std::optional<QString>& text) -> QCoro::Task<> {
        const auto items = co_await pasteboard.readItems();
        QString found;
        if (items && !items->isEmpty())
            for (const Pasteboard::TypeReading& reading : items->first())
                if (reading.type == PasteboardItem::stringType && reading.flavor)
                    found = QString::fromUtf8(reading.flavor->data);
        text = found;
    }(pasteboard, text);
    waitUntil([&] { return text.has_value(); }, std::chrono::seconds(5));
    return text.value_or(QString());
}

} // namespace murvel::test

#include "platform/PasteboardItem.h"

#include <algorithm>

namespace murvel {

void PasteboardItem::setString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    setData(utf8, stringType);
    setData(utf8, QStringLiteral("text/plain;charset=utf-8"));
    setData(utf8, QStringLiteral("text/plain"));
    // TEXT lets the owner choose the encoding; UTF-8 is what current clients expect.
    put(Flavor{QStringLiteral("TEXT"), utf8, stringType, 8});
    // STRING is Latin-1 by definition, so it is offered only when the text fits.
    const QByteArray latin1 = text.toLatin1();
    if (QString::fromLatin1(latin1) == text)
        setData(latin1, QStringLiteral("STRING"));
}

void PasteboardItem::setData(const QByteArray& data, const QString& type)
{
    put(Flavor{type, data, type, 8});
}

void PasteboardItem::put(const Flavor& flavor)
{
    auto it = std::find_if(m_flavors.begin(), m_flavors.end(), [&](const Flavor& f) { return f.type == flavor.type; });
    if (it != m_flavors.end())
        *it = flavor;
    else
        m_flavors.append(flavor);
}

void PasteboardItem::addFlavor(const Flavor& flavor)
{
    if (!this->flavor(flavor.type))
        m_flavors.append(flavor);
}

QStringList PasteboardItem::types() const
{
    QStringList result;
    for (const Flavor& f : m_flavors)
        result.append(f.type);
    return result;
}

const PasteboardItem::Flavor* PasteboardItem::flavor(const QString& type) const
{
    auto it = std::find_if(m_flavors.begin(), m_flavors.end(), [&](const Flavor& f) { return f.type == type; });
    return it == m_flavors.end() ? nullptr : &*it;
}

std::optional<QByteArray> PasteboardItem::data(const QString& type) const
{
    const Flavor* f = flavor(type);
    if (!f)
        return std::nullopt;
    return f->data;
}

} // namespace murvel

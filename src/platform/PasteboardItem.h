#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace murvel {

// One item of the clipboard: its data under every type it offers, in the owner's order.
class PasteboardItem {
public:
    // The bytes of one type as the owner delivers them. On X11 `type` is the target, `dataType`
    // the type the owner labelled the bytes with and `format` their unit size (8, 16 or 32 bits).
    struct Flavor {
        QString type;
        QByteArray data;
        QString dataType;
        int format = 8;

        friend bool operator==(const Flavor&, const Flavor&) = default;
    };

    // The plain-text type every text write offers; readers of the clipboard ask for it first.
    static inline const QString stringType = QStringLiteral("UTF8_STRING");
    // Marks contents that clipboard histories should not keep.
    static inline const QString transientType = QStringLiteral("org.nspasteboard.TransientType");
    // The Linux clipboard managers' way of saying the same; written next to the transient marker.
    static inline const QString passwordManagerHintType = QStringLiteral("x-kde-passwordManagerHint");

    PasteboardItem() = default;
    explicit PasteboardItem(QList<Flavor> flavors) : m_flavors(std::move(flavors)) {}

    // Offers the text under the plain-text types X11 clients ask for.
    void setString(const QString& text);
    // Offers the bytes under `type`, replacing what the item held for it.
    void setData(const QByteArray& data, const QString& type);
    // Adds a flavour as read from an owner, keeping its labels; a type already held stays as it is.
    void addFlavor(const Flavor& flavor);

    const QList<Flavor>& flavors() const { return m_flavors; }
    QStringList types() const;
    const Flavor* flavor(const QString& type) const;
    std::optional<QByteArray> data(const QString& type) const;

    friend bool operator==(const PasteboardItem&, const PasteboardItem&) = default;

private:
    void put(const Flavor& flavor);

    QList<Flavor> m_flavors;
};

} // namespace murvel

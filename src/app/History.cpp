#include "app/History.h"

#include "common/DataDirectory.h"
#include "common/Log.h"
#include "common/PrivateFile.h"
#include "platform/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUndoStack>
#include <algorithm>
#include <cmath>
#include <utility>

namespace murvel {

namespace {
const QString savesHistoryKey = QStringLiteral("SavesHistory");

// Dates are kept as seconds since 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceDateMSecs = 978307200000;
// About 30,000 years either way: far beyond any real entry, and safe to turn into milliseconds.
constexpr double largestSeconds = 1e12;

double secondsSinceReferenceDate(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0;
}

std::optional<QDateTime> dateFromSeconds(double seconds)
{
    if (!std::isfinite(seconds) || std::abs(seconds) > largestSeconds)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0) + referenceDateMSecs, Qt::UTC);
}

std::optional<QUuid> uuidFromString(const QString& text)
{
    // Only the hyphenated 8-4-4-4-12 form, in either case.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

std::optional<History::Entry> decodeEntry(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue text = object.value(QLatin1String("text"));
    const QJsonValue date = object.value(QLatin1String("date"));
    if (!value.isObject() || !id.isString() || !text.isString() || !date.isDouble())
        return std::nullopt;
    auto uuid = uuidFromString(id.toString());
    auto when = dateFromSeconds(date.toDouble());
    if (!uuid || !when)
        return std::nullopt;
    return History::Entry{*uuid, text.toString(), *when};
}
} // namespace

// The undo step of one deletion: undoing puts the entries back, redoing deletes them again. It does
// nothing once its history is gone or has disowned it.
class History::DeleteCommand final : public QUndoCommand {
public:
    DeleteCommand(History* history, QList<Entry> entries)
        : QUndoCommand(History::tr("Delete Entry")), m_history(history), m_entries(std::move(entries))
    {
    }

    bool belongsTo(const History* history) const { return m_history == history; }

    void disown()
    {
        m_history = nullptr;
        setObsolete(true);
    }

    void undo() override
    {
        if (m_history)
            m_history->restore(m_entries);
    }

    void redo() override
    {
        // The stack redoes a step as it is pushed; the deletion has happened already.
        if (std::exchange(m_pushed, true) && m_history)
            m_history->removeEntries(ids());
    }

private:
    QSet<QUuid> ids() const
    {
        QSet<QUuid> result;
        for (const Entry& entry : m_entries)
            result.insert(entry.id);
        return result;
    }

    QPointer<History> m_history;
    const QList<Entry> m_entries;
    bool m_pushed = false;
};

History::History(std::optional<QString> file, Settings& settings, QObject* parent, DateSource currentDate)
    : QObject(parent), m_settings(settings), m_currentDate(std::move(currentDate)), m_file(std::move(file))
{
    load();
}

QString History::defaultFile()
{
    return dataDirectory() + QStringLiteral("/History.json");
}

void History::load()
{
    m_isSaved = m_settings.boolValue(savesHistoryKey).value_or(true);
    if (!m_file)
        return;
    if (!m_isSaved) {
        // A file that could not be deleted when saving was turned off goes now.
        deleteFile();
        return;
    }
    if (!QFileInfo::exists(*m_file))
        return;
    QFile input(*m_file);
    std::optional<QList<Entry>> entries;
    if (input.open(QIODevice::ReadOnly))
        entries = decode(input.readAll());
    if (entries)
        m_entries = entries->mid(0, savedLimit);
    else
        // Whatever it still holds is the user's: it is kept, never replaced by the next save.
        PrivateFile::keepAside(*m_file, m_currentDate());
}

std::optional<History::Entry> History::latest() const
{
    if (m_entries.isEmpty())
        return std::nullopt;
    return m_entries.first();
}

void History::setSaved(bool saved)
{
    if (saved == m_isSaved)
        return;
    m_isSaved = saved;
    removeUndoActions();
    m_settings.setValue(savesHistoryKey, saved);
    if (saved) {
        save();
    } else {
        // The latest dictation stays at hand in memory.
        setEntries(m_entries.mid(0, unsavedLimit));
        deleteFile();
    }
    emit isSavedChanged();
}

void History::add(const QString& text)
{
    if (!m_isSaved) {
        removeUndoActions();
        deleteFile();
    }
    QList<Entry> entries = m_entries;
    entries.prepend(Entry{QUuid::createUuid(), text, m_currentDate()});
    setEntries(entries.mid(0, limit()));
    saveIfSaving();
}

void History::deleteEntries(const QSet<QUuid>& ids, QUndoStack* undoStack)
{
    const bool anyPresent =
        std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const Entry& entry) { return ids.contains(entry.id); });
    if (!anyPresent)
        return;
    if (m_undoStack.data() != undoStack) {
        removeUndoActions();
        m_undoStack = undoStack;
    }
    QList<Entry> removed = removeEntries(ids);
    if (undoStack)
        undoStack->push(new DeleteCommand(this, std::move(removed)));
}

QList<History::Entry> History::removeEntries(const QSet<QUuid>& ids)
{
    QList<Entry> kept;
    QList<Entry> removed;
    for (const Entry& entry : m_entries)
        (ids.contains(entry.id) ? removed : kept).append(entry);
    if (removed.isEmpty())
        return removed;
    setEntries(std::move(kept));
    saveIfSaving();
    return removed;
}

void History::restore(const QList<Entry>& entries)
{
    QList<Entry> merged = m_entries;
    for (const Entry& entry : entries) {
        const bool present =
            std::any_of(merged.cbegin(), merged.cend(), [&](const Entry& held) { return held.id == entry.id; });
        if (!present)
            merged.append(entry);
    }
    std::stable_sort(merged.begin(), merged.end(), [](const Entry& a, const Entry& b) { return a.date > b.date; });
    setEntries(merged.mid(0, limit()));
    saveIfSaving();
}

void History::save()
{
    if (!m_file)
        return;
    // On failure the entries stay in memory and the next change writes them all again.
    QString error;
    if (!PrivateFile::write(*m_file, encode(m_entries), error))
        qCWarning(lcStorage, "The history could not be saved: %s", qUtf8Printable(error));
}

void History::deleteFile()
{
    if (!m_file || !QFileInfo::exists(*m_file))
        return;
    QFile file(*m_file);
    if (!file.remove())
        qCWarning(lcStorage, "The history file could not be deleted: %s", qUtf8Printable(file.errorString()));
}

void History::removeUndoActions()
{
    QUndoStack* stack = m_undoStack;
    if (!stack)
        return;
    QList<DeleteCommand*> ours;
    for (int i = 0; i < stack->count(); ++i) {
        // The stack hands its steps out read-only; ours were made by us and may be changed.
        auto* command = dynamic_cast<DeleteCommand*>(const_cast<QUndoCommand*>(stack->command(i)));
        if (command && command->belongsTo(this))
            ours.append(command);
    }
    if (ours.isEmpty())
        return;
    if (ours.size() == stack->count()) {
        stack->clear();
        return;
    }
    // Other steps share the stack, and it cannot take single steps out: ours are disowned and marked
    // obsolete, which makes the stack drop them unrun when it reaches them. Those next in line go now.
    for (DeleteCommand* command : ours)
        command->disown();
    while (stack->index() > 0 && stack->command(stack->index() - 1)->isObsolete())
        stack->undo();
    while (stack->index() < stack->count() && stack->command(stack->index())->isObsolete())
        stack->redo();
}

void History::setEntries(QList<Entry> entries)
{
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);
    emit entriesChanged();
}

void History::saveIfSaving()
{
    if (m_isSaved)
        save();
}

QByteArray History::encode(const QList<Entry>& entries)
{
    QJsonArray array;
    for (const Entry& entry : entries) {
        array.append(QJsonObject{
            {QStringLiteral("id"), entry.id.toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("text"), entry.text},
            {QStringLiteral("date"), secondsSinceReferenceDate(entry.date)},
        });
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<History::Entry>> History::decode(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isArray())
        return std::nullopt;
    QList<Entry> entries;
    for (const QJsonValue& value : document.array()) {
        auto entry = decodeEntry(value);
        if (!entry)
            return std::nullopt;
        entries.append(*entry);
    }
    return entries;
}

} // namespace murvel

#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class QUndoStack;

namespace murvel {

class Settings;

// The texts of finished dictations, newest first, mirrored into a JSON file while saving is on.
// No operation reports a failure; failures are logged. A file that cannot be read is kept aside and
// an empty history starts; a file that cannot be written stays as it was, the entries stay in memory
// and the next change writes them again. While saving is off, a file left behind is deleted at start
// and with every dictation. GUI thread only.
class History : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSaved READ isSaved WRITE setSaved NOTIFY isSavedChanged)

public:
    struct Entry {
        QUuid id;
        QString text;
        QDateTime date;
        bool operator==(const Entry&) const = default;
    };

    static constexpr qsizetype savedLimit = 500;
    static constexpr qsizetype unsavedLimit = 1;

    using DateSource = std::function<QDateTime()>;

    // Loads `file` at once when saving is on; no file keeps the history in memory only. `currentDate`
    // dates the entries and the name of an unreadable file kept aside.
    History(std::optional<QString> file, Settings& settings, QObject* parent = nullptr,
            DateSource currentDate = &QDateTime::currentDateTimeUtc);

    // The data folder's "History.json".
    static QString defaultFile();

    const QList<Entry>& entries() const { return m_entries; }
    // Replaces the entries without writing the file; clearing assigns an empty list.
    void setEntries(QList<Entry> entries);
    std::optional<Entry> latest() const;

    bool isSaved() const { return m_isSaved; }
    void setSaved(bool saved);

    const std::optional<QString>& file() const { return m_file; }

    void add(const QString& text);
    // Removes the entries with these ids; the removal can be undone through `undoStack`.
    void deleteEntries(const QSet<QUuid>& ids, QUndoStack* undoStack);
    // Puts deleted entries back among the others, by date.
    void restore(const QList<Entry>& entries);
    void save();
    void deleteFile();
    // Takes every undo step of this history out of the undo stack it last used.
    void removeUndoActions();

    // The file's form: a compact array of {"id", "text", "date"}, dates in seconds since 2001-01-01 UTC.
    static QByteArray encode(const QList<Entry>& entries);
    // Absent unless every object carries all three keys with values of the right type.
    static std::optional<QList<Entry>> decode(const QByteArray& json);

signals:
    void entriesChanged();
    void isSavedChanged();

private:
    class DeleteCommand;

    void load();
    qsizetype limit() const { return m_isSaved ? savedLimit : unsavedLimit; }
    // Takes out the entries with these ids and saves; answers what it took, in list order.
    QList<Entry> removeEntries(const QSet<QUuid>& ids);
    void saveIfSaving();

    Settings& m_settings;
    DateSource m_currentDate;
    QList<Entry> m_entries;
    bool m_isSaved = true;
    const std::optional<QString> m_file;
    QPointer<QUndoStack> m_undoStack;
};

} // namespace murvel

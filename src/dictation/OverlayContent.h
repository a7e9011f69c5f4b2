#pragma once

#include "dictation/Dictation.h"
#include "dictation/MessageKind.h"

#include <QFont>
#include <QStringList>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

namespace murvel {

class LevelBars;

// The inside of the pill: a symbol, a title, and while recording the hint and the recording time.
// What it shows is derived from a State by the static functions below, so it can be checked without
// drawing anything.
class OverlayContent : public QWidget {
    Q_OBJECT
public:
    // What the overlay reads from the dictation and the shortcut centre, and the desktop's motion setting.
    struct State {
        Dictation::Phase phase = Dictation::Phase::idle;
        bool heardSpeech = false;
        QString liveTranscript;
        double elapsed = 0;
        float level = 0;
        bool waitingForKeys = false;
        QString message;
        MessageKind messageKind = MessageKind::info;
        QString destinationLabel;
        bool modelLoading = false;
        bool hasShortcutCenter = false;
        std::optional<QString> triggerDescription;
        bool isHolding = false;
        bool reduceMotion = false;
        bool operator==(const State&) const = default;
    };

    enum class Symbol { spinner, levelBars, microphone, success, cancelled, problem, copied, info };
    enum class Tint { primary, secondary, orange, green };

    static constexpr double liveTextBudget = 46;
    static constexpr int titleMaxWidth = 330;
    static constexpr int hintMaxWidth = 240;

    explicit OverlayContent(QWidget* parent = nullptr);

    static Symbol symbol(const State& state);
    static Tint symbolTint(const State& state);
    // The newest part of the transcript, when the title shows live text.
    static std::optional<QString> liveText(const State& state);
    // The end of `transcript` that fits the live-text budget, behind "…" when something was left out.
    static QString transcriptTail(const QString& transcript);
    static QString title(const State& state);
    static Tint titleTint(const State& state);
    static int titleLineLimit(const State& state);
    // How to finish and where the words go; only while recording without live text.
    static std::optional<QString> hint(const State& state);
    // The recording time as minutes and seconds; only while recording.
    static std::optional<QString> recordingTime(const State& state);
    static QString minutesAndSeconds(double seconds);

    const State& state() const { return m_state; }
    void setState(const State& state);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct TextBlock {
        QStringList lines;
        QSize size;
    };
    static TextBlock wrap(const QString& text, const QFont& font, int maxWidth, int maxLines);

    void relayout();
    QRect symbolRect() const;
    void updateSpinner();
    void updateAccessibleName();
    void paintSymbol(QPainter& painter, const QRect& frame) const;
    void paintSpinner(QPainter& painter, const QRect& frame) const;
    void paintText(QPainter& painter, const TextBlock& block, const QFont& font, const QColor& color, QPoint topLeft) const;
    void paintTime(QPainter& painter, const QRect& rect) const;

    State m_state;
    QFont m_bodyFont;
    QFont m_subheadlineFont;
    LevelBars* m_bars;

    TextBlock m_title;
    std::optional<TextBlock> m_hint;
    std::optional<QString> m_time;
    QSize m_size;

    QTimer m_spinnerTimer;
    int m_spinnerStep = 0;

    QString m_previousTime; // rolls out while the new time rolls in
    double m_timeRoll = 1;  // 0…1, 1 when settled
    QVariantAnimation m_timeAnimation;
};

} // namespace murvel

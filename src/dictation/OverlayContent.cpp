#include "dictation/OverlayContent.h"

#include "dictation/LevelBars.h"
#include "dictation/OverlayPalette.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace murvel {

namespace {
constexpr int horizontalPadding = 18;
constexpr int verticalPadding = 8;
constexpr int itemSpacing = 10;
constexpr int leastHeight = 46;
constexpr QSize symbolFrame(24, 22);
constexpr int iconSize = 18;
constexpr int spinnerSpokes = 12;

QColor colorOf(OverlayContent::Tint tint)
{
    switch (tint) {
    case OverlayContent::Tint::primary:
        return OverlayPalette::primary();
    case OverlayContent::Tint::secondary:
        return OverlayPalette::secondary();
    case OverlayContent::Tint::orange:
        return OverlayPalette::orange();
    case OverlayContent::Tint::green:
        return OverlayPalette::green();
    }
    return OverlayPalette::primary();
}

QString iconPath(OverlayContent::Symbol symbol)
{
    using Symbol = OverlayContent::Symbol;
    switch (symbol) {
    case Symbol::microphone:
        return QStringLiteral(":/icons/overlay-microphone.svg");
    case Symbol::success:
        return QStringLiteral(":/icons/overlay-success.svg");
    case Symbol::cancelled:
        return QStringLiteral(":/icons/overlay-cancelled.svg");
    case Symbol::problem:
        return QStringLiteral(":/icons/overlay-problem.svg");
    case Symbol::copied:
        return QStringLiteral(":/icons/overlay-copied.svg");
    case Symbol::info:
        return QStringLiteral(":/icons/overlay-info.svg");
    case Symbol::spinner:
    case Symbol::levelBars:
        break;
    }
    return {};
}

// A wide (CJK and the like) character costs a whole unit of the live-text budget, an ASCII one about half.
bool isAscii(QStringView grapheme)
{
    return std::all_of(grapheme.begin(), grapheme.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Characters as the reader sees them: "\r\n" and a letter with its combining marks are one each.
QStringList graphemes(const QString& text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        result.append(text.mid(start, finder.position() - start));
        start = finder.position();
    }
    return result;
}
} // namespace

OverlayContent::OverlayContent(QWidget* parent) : QWidget(parent), m_bars(new LevelBars(this))
{
    m_bodyFont = QApplication::font();
    m_subheadlineFont = m_bodyFont;
    if (m_bodyFont.pointSizeF() > 0)
        m_subheadlineFont.setPointSizeF(m_bodyFont.pointSizeF() * 11 / 13);
    else
        m_subheadlineFont.setPixelSize(m_bodyFont.pixelSize() * 11 / 13);

    m_bars->hide();
    m_spinnerTimer.setInterval(70);
    connect(&m_spinnerTimer, &QTimer::timeout, this, [this] {
        m_spinnerStep = (m_spinnerStep + 1) % spinnerSpokes;
        update();
    });
    m_timeAnimation.setDuration(300);
    m_timeAnimation.setEasingCurve(QEasingCurve::OutCubic);
    m_timeAnimation.setStartValue(0.0);
    m_timeAnimation.setEndValue(1.0);
    connect(&m_timeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_timeRoll = value.toDouble();
        update();
    });
    relayout();
}

OverlayContent::Symbol OverlayContent::symbol(const State& state)
{
    switch (state.phase) {
    case Dictation::Phase::finishing:
    case Dictation::Phase::cancelling:
    case Dictation::Phase::inserting:
        return Symbol::spinner;
    case Dictation::Phase::recording:
        return state.reduceMotion ? Symbol::microphone : Symbol::levelBars;
    case Dictation::Phase::idle:
        break;
    }
    switch (state.messageKind) {
    case MessageKind::success:
        return Symbol::success;
    case MessageKind::cancelled:
        return Symbol::cancelled;
    case MessageKind::problem:
        return Symbol::problem;
    case MessageKind::copied:
        return Symbol::copied;
    case MessageKind::info:
        break;
    }
    return Symbol::info;
}

OverlayContent::Tint OverlayContent::symbolTint(const State& state)
{
    switch (symbol(state)) {
    case Symbol::microphone:
    case Symbol::levelBars:
        return state.heardSpeech ? Tint::orange : Tint::secondary;
    case Symbol::success:
        return Tint::green;
    case Symbol::problem:
        return Tint::orange;
    case Symbol::spinner:
    case Symbol::cancelled:
    case Symbol::copied:
    case Symbol::info:
        break;
    }
    return Tint::secondary;
}

std::optional<QString> OverlayContent::liveText(const State& state)
{
    if (state.phase == Dictation::Phase::idle || state.phase == Dictation::Phase::cancelling)
        return std::nullopt;
    // Waiting for held keys explains why nothing is pasted yet, which matters more than the words.
    if (state.phase == Dictation::Phase::inserting && state.waitingForKeys)
        return std::nullopt;
    if (state.liveTranscript.isEmpty())
        return std::nullopt;
    return transcriptTail(state.liveTranscript);
}

QString OverlayContent::transcriptTail(const QString& transcript)
{
    const QStringList characters = graphemes(transcript);
    double budget = liveTextBudget;
    for (qsizetype i = characters.size() - 1; i >= 0; --i) {
        budget -= isAscii(characters[i]) ? 0.55 : 1.0;
        if (budget < 0)
            return QStringLiteral("…") + characters.mid(i + 1).join(QString());
    }
    return transcript;
}

QString OverlayContent::title(const State& state)
{
    if (auto text = liveText(state))
        return *text;
    switch (state.phase) {
    case Dictation::Phase::recording:
        if (!state.heardSpeech)
            return QCoreApplication::translate("OverlayContent", "Start speaking…");
        return state.modelLoading ? QCoreApplication::translate("OverlayContent", "Loading the voice pack…") : QCoreApplication::translate("OverlayContent", "Recognizing…");
    case Dictation::Phase::finishing:
        return state.modelLoading ? QCoreApplication::translate("OverlayContent", "Loading the voice pack…") : QCoreApplication::translate("OverlayContent", "Transcribing…");
    case Dictation::Phase::cancelling:
        return QCoreApplication::translate("OverlayContent", "Cancelling…");
    case Dictation::Phase::inserting:
        return state.waitingForKeys ? QCoreApplication::translate("OverlayContent", "Release the Keys to Insert…") : QCoreApplication::translate("OverlayContent", "Inserting…");
    case Dictation::Phase::idle:
        break;
    }
    return state.message;
}

OverlayContent::Tint OverlayContent::titleTint(const State& state)
{
    return liveText(state) || state.phase == Dictation::Phase::idle ? Tint::primary : Tint::secondary;
}

int OverlayContent::titleLineLimit(const State& state)
{
    return state.phase == Dictation::Phase::idle && state.messageKind == MessageKind::problem ? 4 : 2;
}

std::optional<QString> OverlayContent::hint(const State& state)
{
    if (state.phase != Dictation::Phase::recording || liveText(state))
        return std::nullopt;
    if (state.hasShortcutCenter && state.triggerDescription) {
        if (state.isHolding)
            return QCoreApplication::translate("OverlayContent", "Release to finish · %1").arg(state.destinationLabel);
        return QCoreApplication::translate("OverlayContent", "%1 to finish · %2").arg(*state.triggerDescription, state.destinationLabel);
    }
    return QCoreApplication::translate("OverlayContent", "%1 · Esc to cancel").arg(state.destinationLabel);
}

std::optional<QString> OverlayContent::recordingTime(const State& state)
{
    if (state.phase != Dictation::Phase::recording)
        return std::nullopt;
    return minutesAndSeconds(state.elapsed);
}

QString OverlayContent::minutesAndSeconds(double seconds)
{
    const qint64 whole = qint64(std::floor(std::max(seconds, 0.0)));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void OverlayContent::setState(const State& state)
{
    if (state == m_state)
        return;
    const std::optional<QString> previousTime = m_time;
    m_state = state;
    relayout();
    if (previousTime && m_time && *previousTime != *m_time && !state.reduceMotion) {
        m_previousTime = *previousTime;
        m_timeAnimation.stop();
        m_timeRoll = 0;
        m_timeAnimation.start();
    }
    update();
}

QSize OverlayContent::sizeHint() const
{
    return m_size;
}

QRect OverlayContent::symbolRect() const
{
    return QRect(QPoint(horizontalPadding, height() / 2 - symbolFrame.height() / 2), symbolFrame);
}

void OverlayContent::resizeEvent(QResizeEvent*)
{
    m_bars->setGeometry(symbolRect());
}

void OverlayContent::showEvent(QShowEvent*)
{
    updateSpinner();
}

void OverlayContent::hideEvent(QHideEvent*)
{
    updateSpinner();
}

OverlayContent::TextBlock OverlayContent::wrap(const QString& text, const QFont& font, int maxWidth, int maxLines)
{
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetrics metrics(font);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);

    TextBlock block;
    int width = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(maxWidth);
        if (block.lines.size() == maxLines - 1) {
            // The last line allowed takes the rest, cut off with an ellipsis.
            QString rest = laidOut.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString elided = metrics.elidedText(rest.trimmed(), Qt::ElideRight, maxWidth);
            block.lines.append(elided);
            width = std::max(width, metrics.horizontalAdvance(elided));
            break;
        }
        block.lines.append(laidOut.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed());
        width = std::max(width, int(std::ceil(line.naturalTextWidth())));
    }
    layout.endLayout();
    block.size = QSize(std::min(width, maxWidth), int(block.lines.size()) * metrics.lineSpacing());
    return block;
}

void OverlayContent::relayout()
{
    m_title = wrap(title(m_state), m_bodyFont, titleMaxWidth, titleLineLimit(m_state));
    const std::optional<QString> hintText = hint(m_state);
    m_hint = hintText ? std::optional(wrap(*hintText, m_subheadlineFont, hintMaxWidth, 2)) : std::nullopt;
    m_time = recordingTime(m_state);

    int width = horizontalPadding + symbolFrame.width() + itemSpacing + m_title.size.width() + horizontalPadding;
    int tallest = std::max(symbolFrame.height(), m_title.size.height());
    if (m_hint) {
        width += itemSpacing + m_hint->size.width();
        tallest = std::max(tallest, m_hint->size.height());
    }
    if (m_time) {
        const QFontMetrics metrics(m_subheadlineFont);
        int timeWidth = 0;
        for (QChar c : *m_time)
            timeWidth += c.isDigit() ? metrics.horizontalAdvance(QStringLiteral("0")) : metrics.horizontalAdvance(c);
        width += itemSpacing + timeWidth;
        tallest = std::max(tallest, metrics.height());
    }
    m_size = QSize(width, std::max(leastHeight, tallest + 2 * verticalPadding));

    const bool bars = symbol(m_state) == Symbol::levelBars;
    m_bars->setVisible(bars);
    m_bars->setLevel(m_state.level);
    m_bars->setActive(m_state.heardSpeech);
    m_bars->setGeometry(symbolRect());
    updateSpinner();
    updateAccessibleName();
    updateGeometry();
}

void OverlayContent::updateSpinner()
{
    const bool spinning = isVisible() && symbol(m_state) == Symbol::spinner;
    if (spinning && !m_spinnerTimer.isActive())
        m_spinnerTimer.start();
    else if (!spinning)
        m_spinnerTimer.stop();
}

void OverlayContent::updateAccessibleName()
{
    QStringList parts;
    if (symbol(m_state) == Symbol::microphone)
        parts.append(QCoreApplication::translate("OverlayContent", "Recording"));
    parts.append(title(m_state));
    if (const auto text = hint(m_state))
        parts.append(*text);
    if (m_time)
        parts.append(*m_time);
    setAccessibleName(parts.join(QStringLiteral(", ")));
}

void OverlayContent::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int middle = height() / 2;

    const QRect symbolFrameRect = symbolRect();
    paintSymbol(painter, symbolFrameRect);

    int x = symbolFrameRect.right() + 1 + itemSpacing;
    paintText(painter, m_title, m_bodyFont, colorOf(titleTint(m_state)), QPoint(x, middle - m_title.size.height() / 2));
    x += m_title.size.width();
    if (m_hint) {
        x += itemSpacing;
        paintText(painter, *m_hint, m_subheadlineFont, OverlayPalette::tertiary(), QPoint(x, middle - m_hint->size.height() / 2));
        x += m_hint->size.width();
    }
    if (m_time) {
        x += itemSpacing;
        const int timeHeight = QFontMetrics(m_subheadlineFont).height();
        paintTime(painter, QRect(x, middle - timeHeight / 2, width() - horizontalPadding - x, timeHeight));
    }
}

void OverlayContent::paintSymbol(QPainter& painter, const QRect& frame) const
{
    const Symbol shown = symbol(m_state);
    if (shown == Symbol::levelBars)
        return; // the bars draw themselves
    if (shown == Symbol::spinner) {
        paintSpinner(painter, frame);
        return;
    }
    static QHash<Symbol, QSharedPointer<QSvgRenderer>> renderers;
    auto& renderer = renderers[shown];
    if (!renderer)
        renderer.reset(new QSvgRenderer(iconPath(shown)));

    // The icons are drawn black and take their colour here.
    const qreal ratio = devicePixelRatioF();
    QImage icon(QSize(iconSize, iconSize) * ratio, QImage::Format_ARGB32_Premultiplied);
    icon.setDevicePixelRatio(ratio);
    icon.fill(Qt::transparent);
    {
        QPainter iconPainter(&icon);
        renderer->render(&iconPainter, QRectF(0, 0, iconSize, iconSize));
        iconPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        iconPainter.fillRect(QRectF(0, 0, iconSize, iconSize), colorOf(symbolTint(m_state)));
    }
    painter.drawImage(QPointF(frame.center().x() + 0.5 - iconSize / 2.0, frame.center().y() + 0.5 - iconSize / 2.0), icon);
}

void OverlayContent::paintSpinner(QPainter& painter, const QRect& frame) const
{
    // The small indeterminate spinner: spokes fading behind the one that leads.
    painter.save();
    painter.translate(QRectF(frame).center());
    QColor color = OverlayPalette::primary();
    for (int i = 0; i < spinnerSpokes; ++i) {
        const int age = (m_spinnerStep - i + spinnerSpokes) % spinnerSpokes;
        color.setAlphaF(std::max(0.18, 0.9 - age * 0.075));
        painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -4), QPointF(0, -7.5));
        painter.rotate(360.0 / spinnerSpokes);
    }
    painter.restore();
}

void OverlayContent::paintText(QPainter& painter, const TextBlock& block, const QFont& font, const QColor& color,
                               QPoint topLeft) const
{
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    int y = topLeft.y() + metrics.ascent();
    for (const QString& line : block.lines) {
        painter.drawText(QPoint(topLeft.x(), y), line);
        y += metrics.lineSpacing();
    }
}

void OverlayContent::paintTime(QPainter& painter, const QRect& rect) const
{
    // Digits sit in equal cells so the time does not jitter; a changed digit rolls up into place.
    const QFontMetrics metrics(m_subheadlineFont);
    const int digitWidth = metrics.horizontalAdvance(QStringLiteral("0"));
    const bool rolling = m_timeRoll < 1 && m_previousTime.size() == m_time->size();
    const double travel = metrics.height() * 0.6;
    painter.save();
    painter.setFont(m_subheadlineFont);
    painter.setClipRect(rect.adjusted(0, -2, 0, 2));
    QColor color = OverlayPalette::secondary();
    const int baseline = rect.top() + metrics.ascent();
    int x = rect.left();
    for (qsizetype i = 0; i < m_time->size(); ++i) {
        const QChar c = m_time->at(i);
        const int cell = c.isDigit() ? digitWidth : metrics.horizontalAdvance(c);
        const int offset = (cell - metrics.horizontalAdvance(c)) / 2;
        if (rolling && m_previousTime.at(i) != c) {
            QColor fading = color;
            fading.setAlphaF(color.alphaF() * (1 - m_timeRoll));
            painter.setPen(fading);
            painter.drawText(QPointF(x + offset, baseline - travel * m_timeRoll), QString(m_previousTime.at(i)));
            QColor arriving = color;
            arriving.setAlphaF(color.alphaF() * m_timeRoll);
            painter.setPen(arriving);
            painter.drawText(QPointF(x + offset, baseline + travel * (1 - m_timeRoll)), QString(c));
        } else {
            painter.setPen(color);
            painter.drawText(QPointF(x + offset, baseline), QString(c));
        }
        x += cell;
    }
    painter.restore();
}

} // namespace murvel

#include "ui/LineLimitedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

namespace murvel {

LineLimitedLabel::LineLimitedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
}

QString LineLimitedLabel::fitted(const QString& text, const QFont& font, int width, int maxLines)
{
    const QFontMetrics metrics(font);
    if (maxLines == 1 && !text.contains(QLatin1Char('\n')))
        return metrics.elidedText(text, Qt::ElideRight, width);
    if (maxLines <= 0 || width <= 0)
        return text;
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<int> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts.append(line.textStart());
    }
    layout.endLayout();
    if (starts.size() <= maxLines)
        return text;
    QStringList lines;
    for (int i = 0; i + 1 < maxLines; ++i) {
        QString line = laidOut.mid(starts[i], starts[i + 1] - starts[i]);
        while (!line.isEmpty() && (line.back().isSpace() || line.back() == QChar::LineSeparator))
            line.chop(1);
        lines.append(line);
    }
    QString rest = laidOut.mid(starts[maxLines - 1]);
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    // Forced past the width, elidedText keeps the whole text: the "…" must always say that some is missing.
    QString last = metrics.elidedText(rest + QStringLiteral("…"), Qt::ElideRight, width);
    if (!last.endsWith(QStringLiteral("…")))
        last = metrics.elidedText(rest, Qt::ElideRight, width);
    lines.append(last);
    return lines.join(QLatin1Char('\n'));
}

void LineLimitedLabel::setFullText(const QString& text)
{
    if (text == m_fullText && !text.isNull())
        return;
    m_fullText = text;
    setText(text);
    fit();
}

void LineLimitedLabel::setMaxLines(int lines)
{
    if (lines == m_maxLines)
        return;
    m_maxLines = lines;
    setWordWrap(lines != 1);
    fit();
}

void LineLimitedLabel::setReservedLines(int lines)
{
    if (lines == m_reservedLines)
        return;
    m_reservedLines = lines;
    updateGeometry();
}

QSize LineLimitedLabel::sizeHint() const
{
    if (m_maxLines != 1)
        return QLabel::sizeHint().expandedTo({0, reservedHeight()});
    // The whole text is wanted; the least is a few letters and the "…".
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_fullText) + 1, QLabel::sizeHint().height()};
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    if (m_maxLines != 1)
        return QLabel::minimumSizeHint().expandedTo({0, reservedHeight()});
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("M…")), QLabel::minimumSizeHint().height()};
}

int LineLimitedLabel::heightForWidth(int width) const
{
    return std::max(QLabel::heightForWidth(width), reservedHeight());
}

void LineLimitedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void LineLimitedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

// Cut to the lines that fit the width the label has now; the layout then asks again for the height.
void LineLimitedLabel::fit()
{
    // A hair narrower than the label, so the label's own wrapping never breaks a fitted line again.
    const int width = contentsRect().width() - 2 * margin() - 1;
    const QString shown = width > 0 ? fitted(m_fullText, font(), width, m_maxLines) : m_fullText;
    if (shown != text()) {
        setText(shown);
        updateGeometry();
    }
    const QString whole = isElided() ? m_fullText : QString();
    setToolTip(whole);
    setAccessibleDescription(whole);
}

int LineLimitedLabel::reservedHeight() const
{
    return m_reservedLines > 0 ? QFontMetrics(font()).lineSpacing() * m_reservedLines : 0;
}

} // namespace murvel

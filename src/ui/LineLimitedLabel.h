#pragma once

#include <QLabel>
#include <QString>

namespace murvel {

// A label that shows at most a given number of lines of its text at its width, the last one cut with "…";
// a cut text is given whole as the tooltip and the accessible description. It keeps room for a number of
// lines even when its text is shorter, so a row does not jump when the text changes. GUI thread only.
class LineLimitedLabel : public QLabel {
    Q_OBJECT
public:
    explicit LineLimitedLabel(QWidget* parent = nullptr);

    // The text as it would be shown in `width` pixels with `font` and at most `maxLines` lines (0: any
    // number), the lines that are shown parted by line breaks.
    static QString fitted(const QString& text, const QFont& font, int width, int maxLines);

    // The whole text; text() is what is shown of it.
    const QString& fullText() const { return m_fullText; }
    void setFullText(const QString& text);
    // One line does not wrap; 0 lets the text take every line it needs.
    void setMaxLines(int lines);
    void setReservedLines(int lines);
    bool isElided() const { return text() != m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();
    int reservedHeight() const;

    QString m_fullText;
    int m_maxLines = 0;
    int m_reservedLines = 0;
};

} // namespace murvel

#include "platform/VersionComparator.h"

#include <QList>
#include <algorithm>

namespace murvel {

namespace {

struct Part {
    bool isNumber = false;
    QString text; // digits without leading zeros, or a word
};

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

QList<Part> partsOf(const QString& version)
{
    QList<Part> parts;
    qsizetype i = 0;
    while (i < version.size()) {
        const QChar c = version.at(i);
        if (!isAsciiDigit(c) && !c.isLetter()) {
            ++i;
            continue;
        }
        const bool number = isAsciiDigit(c);
        const qsizetype start = i;
        while (i < version.size() && (number ? isAsciiDigit(version.at(i)) : version.at(i).isLetter()))
            ++i;
        QString text = version.mid(start, i - start);
        if (number) {
            qsizetype zeros = 0;
            while (zeros < text.size() && text.at(zeros) == u'0')
                ++zeros;
            text.remove(0, zeros);
        }
        parts.append({number, text});
    }
    return parts;
}

std::strong_ordering compareNumbers(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() <=> b.size();
    return QString::compare(a, b) <=> 0;
}

// A missing part reads as zero next to a number and as newer than a word.
std::strong_ordering compareParts(const Part* a, const Part* b)
{
    if (a && b && a->isNumber && b->isNumber)
        return compareNumbers(a->text, b->text);
    if (a && b && !a->isNumber && !b->isNumber)
        return QString::compare(a->text, b->text, Qt::CaseInsensitive) <=> 0;
    if (a && b)
        return a->isNumber ? std::strong_ordering::greater : std::strong_ordering::less;
    const Part* present = a ? a : b;
    const auto presentOrder = present->isNumber ? compareNumbers(present->text, QString())
                                                : std::strong_ordering::less;
    return a ? presentOrder : 0 <=> presentOrder;
}

} // namespace

std::strong_ordering VersionComparator::compare(const QString& a, const QString& b)
{
    const QList<Part> first = partsOf(a);
    const QList<Part> second = partsOf(b);
    const qsizetype count = std::max(first.size(), second.size());
    for (qsizetype i = 0; i < count; ++i) {
        const Part* x = i < first.size() ? &first[i] : nullptr;
        const Part* y = i < second.size() ? &second[i] : nullptr;
        if (const auto order = compareParts(x, y); order != 0)
            return order;
    }
    return std::strong_ordering::equal;
}

} // namespace murvel

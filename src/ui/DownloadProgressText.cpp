#include "ui/DownloadProgressText.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace murvel {
namespace {

QString translate(const char* text)
{
    return QCoreApplication::translate("DownloadProgressText", text);
}

// The value rounded to `decimals` fraction digits, written without trailing zeros.
QString number(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return QLocale().toString(std::round(value * scale) / scale, 'f', QLocale::FloatingPointShortest);
}

} // namespace

QString DownloadProgressText::of(const ModelDownloadProgress& progress, std::optional<std::chrono::seconds> remaining)
{
    const QString completed = byteCount(std::min(progress.completedBytes, progress.totalBytes));
    const QString total = byteCount(progress.totalBytes);
    if (!remaining || *remaining < shortestRemaining)
        return translate("%1 of %2").arg(completed, total);
    return translate("%1 of %2, about %3 left").arg(completed, total, duration(*remaining));
}

QString DownloadProgressText::byteCount(std::int64_t bytes)
{
    if (bytes == 0)
        return translate("Zero KB");
    const double value = double(bytes);
    if (std::abs(value) < 1e3)
        return translate("%1 bytes").arg(QLocale().toString(qlonglong(bytes)));
    if (std::abs(value) < 999.5e3)
        return translate("%1 KB").arg(number(value / 1e3, 0));
    if (std::abs(value) < 999.95e6)
        return translate("%1 MB").arg(number(value / 1e6, 1));
    if (std::abs(value) < 999.995e9)
        return translate("%1 GB").arg(number(value / 1e9, 2));
    return translate("%1 TB").arg(number(value / 1e12, 2));
}

QString DownloadProgressText::duration(std::chrono::seconds remaining)
{
    const auto seconds = remaining.count();
    // The unit that 59 min 30 s and more round up to is the hour.
    if (seconds >= 3570)
        return translate("%1 hr").arg(QLocale().toString(qlonglong(std::llround(seconds / 3600.0))));
    if (seconds >= 60)
        return translate("%1 min").arg(QLocale().toString(qlonglong(std::llround(seconds / 60.0))));
    return translate("%1 sec").arg(QLocale().toString(qlonglong(seconds)));
}

} // namespace murvel

#include "ui/Appearance.h"

#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

// How many pixels are drawn, and whether all of them have the colour asked for.
struct Drawn {
    int pixels = 0;
    bool allInColor = true;
};

Drawn drawn(const QString& systemImage, const QColor& color)
{
    const QImage image = symbolIcon(systemImage, color).pixmap(24).toImage();
    Drawn result;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 64)
                continue;
            ++result.pixels;
            // Premultiplied storage rounds the colour of translucent pixels.
            const int tolerance = 255 / pixel.alpha() + 1;
            result.allInColor = result.allInColor && std::abs(pixel.red() - color.red()) <= tolerance &&
                                std::abs(pixel.green() - color.green()) <= tolerance &&
                                std::abs(pixel.blue() - color.blue()) <= tolerance;
        }
    }
    return result;
}

TEST(SymbolIcon, EverySymbolOfTheRowsIsDrawnInItsColour)
{
    const QColor orange(255, 149, 0);
    for (const char* name : {"mic", "accessibility", "power", "keyboard", "globe", "checkmark.circle.fill", "1.circle",
                             "12.circle", "waveform.badge.mic", "square.stack.3d.down.right", "memorychip"}) {
        const Drawn symbol = drawn(QString::fromLatin1(name), orange);
        EXPECT_GT(symbol.pixels, 10) << name;
        EXPECT_TRUE(symbol.allInColor) << name;
    }
}

TEST(SymbolIcon, NumberedCirclesShowTheirNumber)
{
    EXPECT_NE(symbolIcon("1.circle", Qt::black).pixmap(24).toImage(), symbolIcon("2.circle", Qt::black).pixmap(24).toImage());
    EXPECT_GT(drawn("2.circle", Qt::black).pixels, drawn("circle", Qt::black).pixels);
    EXPECT_EQ(drawn("no.such.symbol", Qt::black).pixels, 0);
}

} // namespace
} // namespace murvel::test

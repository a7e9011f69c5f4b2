#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace murvel {

// Five capsules whose heights follow the input level, the middle one the tallest; orange once speech
// was heard.
class LevelBars : public QWidget {
    Q_OBJECT
public:
    static constexpr int barCount = 5;
    static constexpr double barWidth = 3;
    static constexpr double barSpacing = 2.5;

    explicit LevelBars(QWidget* parent = nullptr);

    // Height in pixels of bar `index` (0…4) at `level` (0…1).
    static double barHeight(float level, int index);

    void setLevel(float level);
    void setActive(bool active);
    float level() const { return m_level; }
    bool active() const { return m_active; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float m_level = 0;
    bool m_active = false;
    float m_shownLevel = 0; // where the ease-out towards m_level has got to
    QVariantAnimation m_animation;
};

} // namespace murvel

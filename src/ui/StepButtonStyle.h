#pragma once

#include <optional>

class QPushButton;

namespace murvel {

// The look of a row's action: filled orange when prominent, the ordinary button otherwise. In settings
// every action is prominent; in the setup flow only the current step's.
class StepButtonStyle {
public:
    explicit constexpr StepButtonStyle(bool isProminent) : m_isProminent(isProminent) {}
    static constexpr StepButtonStyle forStep(std::optional<int> step, bool isCurrentStep)
    {
        return StepButtonStyle(!step || isCurrentStep);
    }

    bool isProminent() const { return m_isProminent; }
    void applyTo(QPushButton& button) const;
    // Reads back what applyTo gave the button.
    static bool isProminent(const QPushButton& button);

    bool operator==(const StepButtonStyle&) const = default;

private:
    bool m_isProminent;
};

} // namespace murvel

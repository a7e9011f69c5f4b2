#pragma once

#include "platform/DesktopEffects.h"

namespace murvel::test {

class FakeDesktopEffects final : public DesktopEffects {
public:
    bool isCompositing() const override { return compositing; }
    bool reducesMotion() const override { return reduced; }

    void setReducesMotion(bool value)
    {
        reduced = value;
        emit reducesMotionChanged();
    }

    bool compositing = true;
    bool reduced = false;
};

} // namespace murvel::test

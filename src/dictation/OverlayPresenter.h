#pragma once

namespace murvel {

// What the dictation needs of its on-screen overlay: put it up, or take it down (it is kept for reuse).
class OverlayPresenter {
public:
    virtual ~OverlayPresenter() = default;

    virtual void show() = 0;
    // Orders the panel out.
    virtual void hide() = 0;
};

} // namespace murvel

#pragma once

#include <QString>
#include <optional>

namespace murvel {

struct RunningApplication {
    qint64 processID = 0;
    QString localizedName; // empty when the application has none
};

// The running applications of the desktop, as the window system sees them.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Which application is in front, as far as the window system told in time.
    struct FrontmostReading {
        std::optional<RunningApplication> application; // absent when none is in front, or unanswered
        bool answered = true; // false when the window system did not answer in time: ask again
    };

    virtual qint64 ownProcessID() const = 0;
    virtual FrontmostReading readFrontmost() = 0;
    // The application of the active window; absent also when the window system did not answer in time.
    std::optional<RunningApplication> frontmostApplication() { return readFrontmost().application; }
    // Absent when no such process runs any more.
    virtual std::optional<RunningApplication> runningApplication(qint64 processID) = 0;
    // Brings the application's window to the front; the answer is not looked at.
    virtual void activate(qint64 processID) = 0;
    // Whether another client holds the keyboard, as a password prompt does.
    virtual bool isSecureInputEnabled() = 0;
};

} // namespace murvel

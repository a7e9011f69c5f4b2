#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace murvel {

// Status values of accessibility queries. The numbers are kept from the system this design comes from so
// that rules and log lines can name them.
namespace ax {
inline constexpr int success = 0;
inline constexpr int failure = -25200;
inline constexpr int cannotComplete = -25204;
inline constexpr int attributeUnsupported = -25205;
inline constexpr int noValue = -25212;

// Roles and subroles as the rules name them; a desktop's own roles are translated into these.
inline constexpr char windowRole[] = "AXWindow";
inline constexpr char applicationRole[] = "AXApplication";
inline constexpr char secureTextFieldSubrole[] = "AXSecureTextField";
} // namespace ax

// An object of another application's accessibility tree. It may stop existing at any time.
class AccessibleObject {
public:
    virtual ~AccessibleObject() = default;
    virtual bool isSameObject(const AccessibleObject& other) const = 0;
};
using AccessibleElement = std::shared_ptr<const AccessibleObject>;

template <typename T>
struct AXReply {
    int status = ax::failure;
    std::optional<T> value;
};

// The desktop's accessibility service. Every query is bounded by a short messaging time-out and runs off the
// GUI thread; the awaiting coroutine resumes on the GUI thread.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process may read other applications' focus and send them keys.
    virtual bool isTrusted() const = 0;

    virtual QCoro::Task<AXReply<AccessibleElement>> focusedElement() = 0;
    virtual QCoro::Task<AXReply<AccessibleElement>> focusedElementOfApplication(qint64 processID) = 0;
    virtual QCoro::Task<std::optional<qint64>> processOf(AccessibleElement element) = 0;
    virtual QCoro::Task<AXReply<QString>> role(AccessibleElement element) = 0;
    virtual QCoro::Task<AXReply<QString>> subrole(AccessibleElement element) = 0;
    // Whether the element takes typed text (a read-only field does not); no value where it cannot tell.
    virtual QCoro::Task<AXReply<bool>> isEditable(AccessibleElement element) = 0;
    // Status of giving the element the keyboard focus.
    virtual QCoro::Task<int> setFocused(AccessibleElement element) = 0;
    // Asks the application to come to the front; the answer is not looked at.
    virtual QCoro::Task<> raiseApplication(qint64 processID) = 0;
};

} // namespace murvel

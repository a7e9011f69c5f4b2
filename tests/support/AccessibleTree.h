#pragma once

#include <QList>
#include <QRect>
#include <QString>

namespace murvel::test {

// What the accessibility bus says of one object of an application's window: how a screen reader, and a
// user, finds it.
struct AccessibleObject {
    QString name;
    QString role;   // as the bus names it: "push button", "scroll bar"…
    QRect extents;  // on the screen
    bool showing = false;
    bool enabled = false;
    bool checked = false;
};

// The objects of the application of process `pid`, read from the AT-SPI bus (bounded in depth, number and
// time); below a hidden object nothing is read. Empty while the application is not on the bus. Uses the AT-SPI library, which allows one user per
// process: only for tests that run alone in theirs.
QList<AccessibleObject> accessibleObjectsOf(qint64 pid);

// Does the action named `action` ("toggle", "press"; in any case) of the first showing object of that role
// and name, as a screen reader does for its user. False when there is no such object or action, or the
// application did not answer.
bool doAccessibleAction(qint64 pid, const QString& role, const QString& name, const QString& action);

} // namespace murvel::test

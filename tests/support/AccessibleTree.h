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
};

// The objects of the application of process `pid`, read from the AT-SPI bus (bounded in depth, number and
// time); below a hidden object nothing is read. Empty while the application is not on the bus. Uses the AT-SPI library, which allows one user per
// process: only for tests that run alone in theirs.
QList<AccessibleObject> accessibleObjectsOf(qint64 pid);

} // namespace murvel::test

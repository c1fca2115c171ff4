#pragma once

#include <QCoreApplication>
#include <QWidget>
// Qt Test's wait for a widget's window comes with the Widgets library, so the
// binary whose start-up is timed loads no Qt Test library for it.
#include <QtWidgets/qtestsupport_widgets.h>

// Shows the window and returns once it is exposed and its first picture
// painted, so that a measurement pays for neither. A window paints into its
// backing store, which exists only from the exposure on. False when the
// window was not exposed within five seconds.
inline bool showAndSettle(QWidget &window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    QCoreApplication::processEvents();
    return true;
}

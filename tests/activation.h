#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <QtTest>

// Activates a window and waits until it is active, asking again while it
// is not. Where activation goes through a window manager (Qt's windows
// platform under Wine asks Openbox), a request that an earlier one still
// in flight overtakes is lost: the earlier window then ends up active, and
// one request alone would wait in vain.
[[nodiscard]] inline bool activateUntilActive(QWidget *window, int timeoutMs = 15000)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        window->activateWindow();
        if (QTest::qWaitForWindowActive(window, 1000))
            return true;
    }
    return false;
}

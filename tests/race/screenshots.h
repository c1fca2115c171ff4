#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <QtTest>

#include <functional>

// What the screen shows where the window is, in device pixels, taken from the
// X server rather than rendered by the window itself.
inline QImage grabScreen(const QWidget *window)
{
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    QImage shot = window->screen()
                      ->grabWindow(0, origin.x(), origin.y(), window->width(), window->height())
                      .toImage()
                      .convertToFormat(QImage::Format_RGB32);
    shot.setDevicePixelRatio(1);
    return shot;
}

// The X server draws what a window sends it in its own time, so a test grabs
// again until the first of its checks passes, then makes every check on that
// same picture: checks that each waited for a grab of their own could each
// pass on a different frame, and no one frame would have shown all they
// claim. Returns the last grab also when time runs out, for the first check
// to fail on with what it saw.
inline QImage grabScreenWhen(const QWidget *window, const std::function<bool(const QImage &)> &firstCheck,
                             int timeoutMs = 5000)
{
    const QDeadlineTimer deadline(timeoutMs);
    QImage shot = grabScreen(window);
    while (!firstCheck(shot) && !deadline.hasExpired()) {
        QTest::qWait(20);
        shot = grabScreen(window);
    }
    return shot;
}

inline void saveScreenshot(const QImage &shot, const QString &name)
{
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    shot.save(QStringLiteral(SCREENSHOT_DIR "/%1.png").arg(name));
}

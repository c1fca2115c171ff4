#include "race/application.h"

#include <QApplication>
#include <QIcon>

void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Kriechderby"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kriechderby"));
    // Desktops match a running window to its launcher entry by this name, so
    // it must be the installed .desktop file's name.
    QGuiApplication::setDesktopFileName(QStringLiteral(KRIECHDERBY_APP_ID));

    // The icon is compiled in at the sizes the icon theme gets, so the window
    // shows it wherever the game was started from and QIcon picks the size
    // closest to what the desktop asks for.
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
}

#include "app/application.h"

#include <QApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>

namespace {

// The sizes compiled in as the window icon. Larger ones are only for
// launchers, which read the installed icon theme instead.
constexpr int IconSizes[] = {16, 32, 48, 64, 128};

// Reads a size of the icon from the resources only when something asks for
// it. QIcon::addFile decodes every file straight away, which took longer than
// building the whole race window; on Wayland and offscreen the window icon
// is never drawn at all, and on X11 the sizes are read when the window is
// first shown.
class ResourceIconEngine : public QIconEngine
{
public:
    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        // The smallest size that is large enough, else the largest.
        int chosen = IconSizes[std::size(IconSizes) - 1];
        for (const int available : IconSizes) {
            if (available >= size.width() && available >= size.height()) {
                chosen = available;
                break;
            }
        }
        const QString path = QStringLiteral(":/icons/%1.png").arg(chosen);
        QPixmap result;
        if (!QPixmapCache::find(path, &result)) {
            result.load(path, "png");
            QPixmapCache::insert(path, result);
        }
        if (result.size() != size)
            result = result.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return result;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device()->devicePixelRatio();
        QPixmap drawn = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), drawn);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int size : IconSizes)
            sizes.append(QSize(size, size));
        return sizes;
    }

    QIconEngine *clone() const override { return new ResourceIconEngine; }
    QString key() const override { return QStringLiteral("KriechderbyResourceIcon"); }
};

} // namespace

void nameApplication()
{
    // No display name: X11 and Wayland would append it to every window title,
    // and the captions must read exactly as the game sets them.
    QCoreApplication::setApplicationName(QStringLiteral("Kriechderby"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KRIECHDERBY_VERSION));
}

void setUpApplication()
{
    nameApplication();
    // Desktops match a running window to its launcher entry by this name, so
    // it must be the installed .desktop file's name.
    QGuiApplication::setDesktopFileName(QStringLiteral(KRIECHDERBY_APP_ID));
    // Compiled in, so that the window shows it wherever the game was started
    // from, installed or not.
    QApplication::setWindowIcon(QIcon(new ResourceIconEngine));
}

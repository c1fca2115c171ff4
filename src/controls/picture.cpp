#include "controls/picture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>

Picture::Picture(QWidget *parent)
    : QLabel(parent)
{
    setScaledContents(true);
}

void Picture::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void Picture::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}

void Picture::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event);
}

void Picture::paintEvent(QPaintEvent *event)
{
    // QLabel greys its pixmap out while its window is disabled. A picture is
    // no control, and a race that runs behind a blocking window must still
    // show its snails as they are.
    const QPixmap source = pixmap();
    if (source.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    const qreal ratio = devicePixelRatio();
    const QSize deviceSize = (QSizeF(size()) * ratio).toSize();
    if (m_scaledFrom != source.cacheKey() || m_scaled.size() != deviceSize || m_scaled.devicePixelRatio() != ratio) {
        const QString key = QStringLiteral("Picture:%1:%2x%3@%4")
                                .arg(source.cacheKey())
                                .arg(deviceSize.width())
                                .arg(deviceSize.height())
                                .arg(ratio);
        if (!QPixmapCache::find(key, &m_scaled)) {
            // Smooth scaling: on a high-density screen the picture is stretched
            // further, and nearest-neighbour scaling would show blocks.
            m_scaled = source.scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_scaled.setDevicePixelRatio(ratio);
            QPixmapCache::insert(key, m_scaled);
        }
        m_scaledFrom = source.cacheKey();
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_scaled);
}

#include "controls/picture.h"

#include <QMouseEvent>
#include <QPainter>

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

void Picture::paintEvent(QPaintEvent *)
{
    // QLabel greys its pixmap out while its window is disabled. A picture is
    // no control, and a race that runs behind a blocking window must still
    // show its snails as they are.
    const QPixmap source = pixmap();
    const qreal ratio = devicePixelRatioF();
    const QSize target = size() * ratio;
    if (m_stretchedFrom != source.cacheKey() || m_stretched.size() != target) {
        m_stretched = source.isNull() ? QPixmap()
                                      : source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_stretched.setDevicePixelRatio(ratio);
        m_stretchedFrom = source.cacheKey();
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_stretched);
}

#include "controls/picture.h"

#include <QMouseEvent>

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

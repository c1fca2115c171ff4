/*
 * Each paint fills the whole rectangle, whichever part was exposed.
 */
#include "controls/stroke.h"

#include <QPainter>

Stroke::Stroke(const QColor &colour, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
{
}

void Stroke::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_colour);
}

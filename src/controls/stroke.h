#pragma once

#include <QColor>
#include <QWidget>

// A solid rectangle, for lines drawn over other widgets.
//
// It paints itself instead of filling its background: Qt leaves a widget that
// fills its background out of the area its siblings below may paint, so a thin
// line across a picture would split the picture's clip into several pieces,
// and Qt draws into such a clip span by span, much more slowly than into one
// rectangle.
class Stroke : public QWidget
{
    Q_OBJECT

public:
    explicit Stroke(const QColor &colour, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
};

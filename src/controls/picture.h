#pragma once

#include <QLabel>

// A stretched picture that reports clicks and keeps its mouse events to
// itself, so that they never reach the window behind it.
class Picture : public QLabel
{
    Q_OBJECT

public:
    explicit Picture(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_pressed = false;
    // The stretched picture at device resolution. Pictures showing the same
    // pixmap at the same size share one copy through QPixmapCache, so five
    // identical snails are scaled once rather than once each.
    QPixmap m_scaled;
    qint64 m_scaledFrom = 0;
};

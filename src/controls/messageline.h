#pragma once

#include <QLabel>

// A line of text whose every new message reaches a screen reader once, when
// it appears, also a message that repeats the one before.
//
// Screen readers voice changes to a label's name or description only while
// the label has the focus, which a line of text never gets. From Qt 6.8 on,
// the line asks for each message to be announced, which screen readers voice
// whatever has the focus. Older Qt has no such request; there the line
// presents itself to assistive technology as a notification, which screen
// readers voice when it appears, and reports itself shown with each message.
// Either way its accessible name stays its text, for tools that read it
// later.
class MessageLine : public QLabel
{
    Q_OBJECT

public:
    explicit MessageLine(QWidget *parent = nullptr);

    // An empty text clears the line without an announcement.
    void showMessage(const QString &text);

    // Says the text again; nothing changes on screen. A hidden line says
    // nothing.
    void announce();
};

// Has a window that is about to open say text to a screen reader once the
// window is active and its focus has settled. A screen reader that hears the
// focus land on a dialog's button before the dialog itself is activated
// skips the dialog's text; said after the focus, the text is heard every
// time. Nothing is added to what the window shows.
void announceWhenActive(QWidget *window, const QString &text);

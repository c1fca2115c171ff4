#pragma once

#include <QMessageBox>

// A critical box whose fixed wording quotes something the user typed. What
// Qt's own box lacks: the typed text may look like markup and may be longer
// than the screen is wide, so it is shown as plain text and, when too long,
// gives up its middle, never the wording around it. The box is read out to a
// screen reader when it opens.
class ErrorBox : public QMessageBox
{
    Q_OBJECT

public:
    // The wording holds %1 where the typed text goes.
    ErrorBox(const QString &title, const QString &wording, const QString &typed, QWidget *parent = nullptr);
};

#include "controls/errorbox.h"

#include "controls/form.h"
#include "controls/messageline.h"

#include <QFontMetrics>
#include <QScreen>

#include <algorithm>

ErrorBox::ErrorBox(const QString &title, const QString &wording, const QString &typed, QWidget *parent)
    : QMessageBox(QMessageBox::Critical, title, QString(), QMessageBox::Ok, parent)
{
    setTextFormat(Qt::PlainText);
    // A typed text without blanks cannot wrap, and the box would grow past
    // the screen with it, its OK button out of reach. Its middle gives way
    // first; the whole text is still where it was typed.
    const QFontMetrics metrics(font());
    const int line = std::min(screen()->availableGeometry().width() * 2 / 3, 600);
    const int room = std::max(line - metrics.horizontalAdvance(wording.arg(QString())), line / 3);
    setText(wording.arg(metrics.elidedText(typed, Qt::ElideMiddle, room)));
    announceWhenActive(this, text());
    form::activateOnceShown(this);
}

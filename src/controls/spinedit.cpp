#include "controls/spinedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProxyStyle>

#include <algorithm>
#include <limits>

namespace {

class SpinEditStyle : public QProxyStyle
{
public:
    // Holding a spin button repeats its step after 400 ms, then every 100 ms;
    // QAbstractSpinBox takes both delays from its style.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_SpinBox_ClickAutoRepeatThreshold)
            return 400;
        if (hint == SH_SpinBox_ClickAutoRepeatRate)
            return 100;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

std::optional<qint32> readDecimal(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

} // namespace

SpinEdit::SpinEdit(QWidget *parent)
    : QAbstractSpinBox(parent)
    , m_reader(readDecimal)
{
    auto *style = new SpinEditStyle;
    style->setParent(this);
    setStyle(style);
    lineEdit()->setText(QStringLiteral("0"));
    connect(lineEdit(), &QLineEdit::textEdited, this, &SpinEdit::edited);
    arrowsInButtonText();
}

void SpinEdit::setTextReader(TextReader reader)
{
    m_reader = std::move(reader);
}

qint32 SpinEdit::value() const
{
    const auto read = m_reader(text());
    return read ? bounded(*read) : m_minValue;
}

void SpinEdit::setValue(qint32 value)
{
    const QString next = QString::number(bounded(value));
    if (next == text())
        return;
    lineEdit()->setText(next);
    m_told = bounded(value);
    emit valueChanged(m_told);
}

void SpinEdit::setText(const QString &text)
{
    lineEdit()->setText(text);
    m_told = value();
}

// Text on its way to a number ("-", "0x") is no value yet, and one that
// reads as the value already told changes nothing.
void SpinEdit::edited(const QString &text)
{
    const auto read = m_reader(text);
    if (!read || bounded(*read) == m_told)
        return;
    m_told = bounded(*read);
    emit valueChanged(m_told);
}

void SpinEdit::setRange(qint32 minValue, qint32 maxValue)
{
    m_minValue = minValue;
    m_maxValue = maxValue;
}

void SpinEdit::stepBy(int steps)
{
    // A stake that jumped from the top of the range to the bottom would be a
    // plainly wrong answer to one more click, so steps stop at the limits.
    const qint64 next = qint64{value()} + qint64{steps} * m_increment;
    setValue(static_cast<qint32>(std::clamp<qint64>(next, std::numeric_limits<qint32>::min(),
                                                    std::numeric_limits<qint32>::max())));
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    const bool unbounded = m_minValue == m_maxValue;
    const qint32 top = unbounded ? std::numeric_limits<qint32>::max() : m_maxValue;
    const qint32 bottom = unbounded ? std::numeric_limits<qint32>::min() : m_minValue;
    const qint32 now = value();
    StepEnabled enabled = StepNone;
    if (now < top)
        enabled |= StepUpEnabled;
    if (now > bottom)
        enabled |= StepDownEnabled;
    return enabled;
}

void SpinEdit::keyPressEvent(QKeyEvent *event)
{
    // Shortcuts such as Ctrl+V are commands, whatever text the platform attaches.
    const bool shortcut = event->modifiers().testFlag(Qt::ControlModifier) && !event->modifiers().testFlag(Qt::AltModifier);
    if (!shortcut && !event->text().isEmpty() && !acceptsTyped(event->text())) {
        QApplication::beep();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void SpinEdit::changeEvent(QEvent *event)
{
    QAbstractSpinBox::changeEvent(event);
    // Also a theme switched while the game runs reaches the field as a
    // palette change.
    if (event->type() == QEvent::PaletteChange)
        arrowsInButtonText();
}

// Fusion draws the arrows in the window's text colour, although they stand
// on the buttons' face. A theme may set the two apart: Qt 6.8's GTK theme
// greys the window text of a window in the background, as GTK does, but not
// the button text, and on a dark theme that grey nearly vanishes into the
// buttons. The arrows therefore take the colour of what stands on a button.
// Windows' own style, with a visual theme in force as Windows has by
// default, leaves the buttons and their arrows to that theme, which no
// palette reaches; this then changes nothing that is drawn.
// The palette changes only when a new one comes in, never while painting:
// styles cache what they draw under the palette's cacheKey().
void SpinEdit::arrowsInButtonText()
{
    QPalette arrows = palette();
    bool differs = false;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor onButton = arrows.color(group, QPalette::ButtonText);
        if (arrows.color(group, QPalette::WindowText) != onButton) {
            arrows.setColor(group, QPalette::WindowText, onButton);
            differs = true;
        }
    }
    // Setting the palette sends another palette change, which then finds
    // nothing to do.
    if (differs)
        setPalette(arrows);
}

qint32 SpinEdit::bounded(qint32 value) const
{
    if (m_minValue == m_maxValue)
        return value;
    return value < m_minValue ? m_minValue : value > m_maxValue ? m_maxValue : value;
}

bool SpinEdit::acceptsTyped(const QString &typed) const
{
    const QString decimalPoint = locale().decimalPoint();
    for (const QChar c : typed) {
        if (c == u'\r' || c == u'\n')
            return false;
        // Control characters are editing commands (backspace, copy, paste …).
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            continue;
        if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || decimalPoint.contains(c))
            continue;
        return false;
    }
    return true;
}

#include "controls/spinedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <limits>
#include <optional>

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

    // The arrows sit on the spin buttons but are drawn in the window's text
    // colour, which a coloured window sets dark for its own background. On
    // the buttons of a dark theme they would then vanish; they take the
    // buttons' own text colour instead.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        if (const auto *spin = qstyleoption_cast<const QStyleOptionSpinBox *>(option)) {
            QStyleOptionSpinBox onButtons(*spin);
            onButtons.palette = arrowsOnButtons(spin->palette);
            QProxyStyle::drawComplexControl(control, &onButtons, painter, widget);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

private:
    // Styles keep what they draw in QPixmapCache under keys that include the
    // palette's cacheKey(), and every changed copy of a palette has a new
    // one. Changed afresh on each paint, the field would leave new pixmaps
    // in the cache with every repaint, never to be found again, until the
    // cache is full; so the changed palette is made once for each palette
    // the field is given.
    const QPalette &arrowsOnButtons(const QPalette &source) const
    {
        if (!m_changedFrom || source.cacheKey() != m_changedFrom->cacheKey()) {
            m_changedFrom = source;
            m_changed = source;
            for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                m_changed.setColor(group, QPalette::WindowText, source.color(group, QPalette::ButtonText));
        }
        m_changed.setCurrentColorGroup(source.currentColorGroup());
        return m_changed;
    }

    mutable std::optional<QPalette> m_changedFrom;
    mutable QPalette m_changed;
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
    emit valueChanged(bounded(value));
}

void SpinEdit::setText(const QString &text)
{
    lineEdit()->setText(text);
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

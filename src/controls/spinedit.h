#pragma once

#include <QAbstractSpinBox>

#include <functional>
#include <optional>

// A numeric field with up and down buttons that, unlike QSpinBox, keeps
// whatever the player types (pasted text is not filtered) and only clamps to
// its bounds when they differ. Equal bounds mean "no limit". Its arrows are
// drawn in the buttons' text colour, also by a style that takes the window's.
// valueChanged comes, as QSpinBox's does, whenever the value changes: by
// setValue, a step, or text the player types or pastes that reads as a new
// number.
class SpinEdit : public QAbstractSpinBox
{
    Q_OBJECT

public:
    // Reads the field's text as a number; empty when the text is not one.
    using TextReader = std::function<std::optional<qint32>(const QString &)>;

    explicit SpinEdit(QWidget *parent = nullptr);

    void setTextReader(TextReader reader);

    // The text as a number, or the lower bound when it is not one.
    qint32 value() const;
    void setValue(qint32 value);
    void setText(const QString &text);

    void setIncrement(qint32 increment) { m_increment = increment; }
    void setRange(qint32 minValue, qint32 maxValue);

    void stepBy(int steps) override;

signals:
    void valueChanged(qint32 value);

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void arrowsInButtonText();
    qint32 bounded(qint32 value) const;
    bool acceptsTyped(const QString &typed) const;
    void edited(const QString &text);

    TextReader m_reader;
    qint32 m_increment = 1;
    qint32 m_minValue = 0;
    qint32 m_maxValue = 0;
    qint32 m_told = 0;  // the value valueChanged last told, or setText left
};

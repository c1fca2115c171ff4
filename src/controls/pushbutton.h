#pragma once

#include <QPushButton>

// A push button that Return and Enter press as Space does. QPushButton does
// that only for a dialog's auto-default buttons, and making these auto-default
// would also change how they are drawn while focused.
class PushButton : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

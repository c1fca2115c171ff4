#pragma once

#include "controls/picture.h"
#include "race/Unit1.h"

#include <QStringList>

// The race window with its error box replaced by a record, so that no modal
// box stops a test, and the game values reset as at program start.
class TestForm : public TForm1
{
public:
    TestForm()
    {
        RaceWinnings = 0;
        Stake = 0;
        Steps = {};
        FormCreate();
    }

    QStringList errors;

    void placeSnails(const rules::Positions &positions)
    {
        for (int k = 0; k < rules::Lanes; ++k)
            lanes[k]->move(positions[k], lanes[k]->y());
    }

    rules::Positions positions() const
    {
        rules::Positions at{};
        for (int k = 0; k < rules::Lanes; ++k)
            at[k] = lanes[k]->x();
        return at;
    }

protected:
    void showError(const QString &text) override { errors.append(text); }
};

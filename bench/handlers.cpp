#include "handlers.h"

#include "controls/picture.h"
#include "race/Unit1.h"
#include "rules/movegen.h"
#include "settledwindow.h"

#include <QCoreApplication>
#include <QLabel>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr std::uint32_t BenchSeed = 20240601;

void sendSnailsHome(TForm1 &form)
{
    for (Picture *snail : form.lanes)
        snail->move(HomeLeft, snail->y());
}

// One tick as the timer runs it: five steps drawn, five snails moved and the
// moved region painted before the handler returns.
void BM_Tick(benchmark::State &state)
{
    TForm1 form;
    showAndSettle(form);
    MoveSeed = BenchSeed;
    for (auto _ : state) {
        // A snail within one step of the line could finish, and the timing
        // would then include the evaluation: start the field again first.
        const bool nearLine = std::any_of(form.lanes.begin(), form.lanes.end(), [](const Picture *snail) {
            return snail->x() > FinishLineX - static_cast<int>(rules::StepRange) + 1;
        });
        if (nearLine) {
            state.PauseTiming();
            sendSnailsHome(form);
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        form.Timer1Timer();
    }
}

// The evaluation of a finished race with a clear winner: ranking, the five
// places, settling the bets and the money fields.
void BM_Evaluation(benchmark::State &state)
{
    TForm1 form;
    showAndSettle(form);
    const rules::Positions finish{470, 455, 440, 425, 410};
    for (auto _ : state) {
        state.PauseTiming();
        form.Button3Click();
        for (int k = 0; k < rules::Lanes; ++k)
            form.lanes[k]->move(finish[k], form.lanes[k]->y());
        QCoreApplication::processEvents();
        state.ResumeTiming();
        form.Button4Click();
        if (state.range(0) != 0) {
            // What the player waits for: the changed labels on screen, painted
            // when the event loop next runs.
            QCoreApplication::processEvents();
        }
    }
}

} // namespace

void registerHandlerBenchmarks()
{
    // Qt hands parts of some image work to its thread pool, so the CPU time
    // of the whole process counts, not only this thread's.
    benchmark::RegisterBenchmark("tick", BM_Tick)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark("evaluation", BM_Evaluation)
        ->ArgName("painted")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMicrosecond)
        ->MeasureProcessCPUTime();
}

#include "freshprocess.h"
#include "handlers.h"

#include <QApplication>
#include <QProcessEnvironment>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Usage: kriechderby_bench [--smoke] [--runs=N] [--races=N] [--callgrind=K] [Google Benchmark flags]
//   --smoke        a quick pass through every measurement; the figures mean nothing
//   --runs=N       fresh processes per window kind for the start-up figures (default 9)
//   --races=N      whole races, each beside an idle bare window (default 3)
//   --callgrind=K  runs under callgrind for each instruction count (default 1, none in a smoke run)

namespace {

constexpr double TickBudgetMs = 50.0;
// The game to its first picture, against a window that shows one label.
constexpr double StartupInstructionsBudget = 1.5;
// One frame at 60 Hz.
constexpr double HelpOpeningBudgetMs = 16.0;

struct Options
{
    bool smoke = false;
    int runs = 9;
    int races = 3;
    int callgrindRuns = 1;
};

// Keeps the console output and remembers each benchmark's CPU time per
// iteration in milliseconds for the summary, by function name and arguments
// ("evaluation/painted:1").
class Recorder : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> cpuMs;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                cpuMs[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                    run.GetAdjustedCPUTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond)
                                              / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Figures judged against their targets that missed them: any one fails the
// run, unless it is a smoke run, whose figures mean nothing.
int misses = 0;

const char *verdict(bool pass)
{
    if (!pass)
        ++misses;
    return pass ? "PASS" : "MISS";
}

void line(const char *what, const std::string &figure, const char *target = "", const char *result = "")
{
    std::printf("  %-44s %-26s %-12s %s\n", what, figure.c_str(), target, result);
}

std::string format(const char *pattern, double a, double b = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (const auto code = fresh::runChildMode(argc, argv))
        return *code;

    Options options;
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            options.smoke = true;
        else if (std::strncmp(argv[i], "--runs=", 7) == 0)
            options.runs = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--races=", 8) == 0)
            options.races = std::max(1, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--callgrind=", 12) == 0)
            options.callgrindRuns = std::max(0, std::atoi(argv[i] + 12));
        else
            rest.push_back(argv[i]);
    }
    static char smokeTime[] = "--benchmark_min_time=0.001";
    if (options.smoke) {
        options.runs = 1;
        options.races = 1;
        options.callgrindRuns = 0;
        rest.push_back(smokeTime);
    }
    // Every figure is taken on the offscreen platform, in this process and in
    // the fresh ones, which inherit the environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    int benchArgc = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    benchmark::Initialize(&benchArgc, rest.data());
    if (benchmark::ReportUnrecognizedArguments(benchArgc, rest.data()))
        return 1;

    Recorder recorder;
    {
        QApplication app(argc, argv);
        registerHandlerBenchmarks();
        benchmark::RunSpecifiedBenchmarks(&recorder);
    }
    bool broken = false;

    // Start-up: the kinds alternate, so that a burst of load from elsewhere
    // on the machine hits all alike.
    struct Startups
    {
        const char *flag;
        std::vector<double> wallMs, cpuMs;
    };
    std::array<Startups, 3> startups{{{fresh::StartupRace, {}, {}}, {fresh::StartupBare, {}, {}},
                                      {fresh::StartupLabel, {}, {}}}};
    for (int i = 0; i < options.runs; ++i) {
        for (Startups &kind : startups) {
            std::int64_t spawnedAt = 0;
            const auto values = fresh::spawnSelf({kind.flag}, spawnedAt);
            if (!values || !values->count("first_paint_ns")) {
                broken = true;
                continue;
            }
            kind.wallMs.push_back((values->at("first_paint_ns") - spawnedAt) / 1e6);
            kind.cpuMs.push_back(values->at("cpu_ns") / 1e6);
        }
    }
    const std::vector<double> &raceStartMs = startups[0].wallMs, &raceStartCpuMs = startups[0].cpuMs;
    const std::vector<double> &bareStartMs = startups[1].wallMs, &bareStartCpuMs = startups[1].cpuMs;
    const std::vector<double> &labelStartMs = startups[2].wallMs, &labelStartCpuMs = startups[2].cpuMs;

    // A smoke run stops the race after half a second.
    const int raceLimitMs = options.smoke ? 500 : 30000;
    std::vector<double> raceCpu, bareCpu, raceHwm, bareHwm, wallRatio, raceTicks, raceWall;
    for (int i = 0; i < options.races; ++i) {
        std::int64_t spawnedAt = 0;
        const auto race = fresh::spawnSelf({fresh::RunRace, QString::number(raceLimitMs)}, spawnedAt);
        if (!race || race->at("ticks") < 1) {
            broken = true;
            continue;
        }
        const double wallMs = race->at("wall_ns") / 1e6;
        const auto bare = fresh::spawnSelf({fresh::IdleBare, QString::number(std::lround(wallMs))}, spawnedAt);
        if (!bare) {
            broken = true;
            continue;
        }
        raceCpu.push_back(100.0 * race->at("cpu_ns") / race->at("wall_ns"));
        bareCpu.push_back(100.0 * bare->at("cpu_ns") / bare->at("wall_ns"));
        raceHwm.push_back(race->at("hwm_kb"));
        bareHwm.push_back(bare->at("hwm_kb"));
        raceTicks.push_back(race->at("ticks"));
        raceWall.push_back(race->at("race_wall_ns") / 1e6);
        wallRatio.push_back(race->at("race_wall_ns") / 1e6 / (race->at("ticks") * TickBudgetMs));
    }

    // The game as it is installed, main() and command line included, and the
    // window with one label, each a fresh process that the probe ends at its
    // first picture; they take turns, as above.
    // A sanitizer build has neither the probe nor a valgrind that could run it.
#ifdef KRIECHDERBY_FIRSTPICTURE
    const bool withoutSanitizers = true;
    const QString gamePath = QStringLiteral(KRIECHDERBY_GAME);
    const QString probePath = QStringLiteral(KRIECHDERBY_FIRSTPICTURE);
#else
    const bool withoutSanitizers = false;
    const QString gamePath, probePath;
#endif
    QProcessEnvironment probed = QProcessEnvironment::systemEnvironment();
    probed.insert(QStringLiteral("LD_PRELOAD"), probePath);
    struct Program
    {
        QString path;
        QStringList args;
        std::vector<double> wallMs, cpuMs, hwmKb, instructions;
    };
    std::array<Program, 2> programs{{{gamePath, {}, {}, {}, {}, {}},
                                     {fresh::selfPath(), {QString::fromLatin1(fresh::StartupLabel)}, {}, {}, {}, {}}}};
    Program &game = programs[0];
    Program &labelled = programs[1];
    for (int i = 0; withoutSanitizers && i < options.runs; ++i) {
        for (Program &program : programs) {
            std::int64_t spawnedAt = 0;
            const auto values = fresh::spawn(program.path, program.args, probed, spawnedAt);
            if (!values || !values->count("first_picture_ns")) {
                broken = true;
                continue;
            }
            program.wallMs.push_back((values->at("first_picture_ns") - spawnedAt) / 1e6);
            program.cpuMs.push_back(values->at("cpu_ns") / 1e6);
            program.hwmKb.push_back(values->count("hwm_kb") ? values->at("hwm_kb") : NAN);
        }
    }
    for (int i = 0; withoutSanitizers && i < options.callgrindRuns; ++i) {
        for (Program &program : programs) {
            if (const auto count = fresh::instructions(program.path, program.args, {}, probed))
                program.instructions.push_back(*count);
            else
                broken = true;
        }
    }

    // Help opened by F1 for the first time, in a process of its own each.
    std::vector<double> helpWallMs, helpCpuMs, helpInstructions;
    for (int i = 0; i < options.runs; ++i) {
        std::int64_t spawnedAt = 0;
        const auto values = fresh::spawnSelf({fresh::HelpFirstOpening}, spawnedAt);
        if (!values || !values->count("help_wall_ns")) {
            broken = true;
            continue;
        }
        helpWallMs.push_back(values->at("help_wall_ns") / 1e6);
        helpCpuMs.push_back(values->at("help_cpu_ns") / 1e6);
    }
    for (int i = 0; withoutSanitizers && i < options.callgrindRuns; ++i) {
        if (const auto count = fresh::instructions(
                fresh::selfPath(), {QString::fromLatin1(fresh::HelpFirstOpening)},
                {QStringLiteral("--toggle-collect=*openHelpFirstTime*")}, QProcessEnvironment::systemEnvironment()))
            helpInstructions.push_back(*count);
        else
            broken = true;
    }

    const double tickMs = recorder.cpuMs.count("tick") ? recorder.cpuMs.at("tick") : NAN;
    const double evalMs = recorder.cpuMs.count("evaluation/painted:0") ? recorder.cpuMs.at("evaluation/painted:0") : NAN;
    const double evalPaintedMs =
        recorder.cpuMs.count("evaluation/painted:1") ? recorder.cpuMs.at("evaluation/painted:1") : NAN;
    const double raceStart = median(raceStartMs);
    const double bareStart = median(bareStartMs);
    const double startRatio = raceStart / bareStart;
    const double cpu = median(raceCpu);
    const double hwmDeltaMb = (median(raceHwm) - median(bareHwm)) * 1024 / 1e6;
    const double ratio = median(wallRatio);

    std::printf("\nKriechderby on the offscreen platform%s\n", options.smoke ? " (smoke run: figures mean nothing)" : "");
    std::printf("  %-44s %-26s %-12s %s\n", "figure", "measured", "target", "");
    line("one tick, painted (process CPU time)", format("%.3f ms", tickMs), "< 0.5 ms", verdict(tickMs < 0.5));
    line("one evaluation (process CPU time)", format("%.3f ms", evalMs));
    line("one evaluation, painted (process CPU)", format("%.3f ms", evalPaintedMs));
    line("start-up to first paint, race window", format("%.1f ms (median of %.0f)", raceStart, double(raceStartMs.size())));
    line("start-up to first paint, bare window", format("%.1f ms (median of %.0f)", bareStart, double(bareStartMs.size())));
    line("start-up to first paint, bare with a label",
         format("%.1f ms (median of %.0f)", median(labelStartMs), double(labelStartMs.size())));
    // Information only: start-up is judged in instructions against a window
    // that shows text, below, since the time any first text costs is no part
    // of the game's own work.
    line("  race / bare", format("%.2f", startRatio));
    // CPU time is steadier than wall time while other work shares the machine.
    line("  the same in CPU time, race / bare",
         format("%.1f / %.1f ms", median(raceStartCpuMs), median(bareStartCpuMs))
             + format(" = %.2f", median(raceStartCpuMs) / median(bareStartCpuMs)));
    // The part of the gap that any window with text pays: fonts set up.
    line("  bare with a label / bare (wall, CPU)",
         format("%.2f, %.2f", median(labelStartMs) / bareStart, median(labelStartCpuMs) / median(bareStartCpuMs)));
    // Instructions do not depend on what else runs on the machine; the times
    // beside them do, and are there for information.
    const double gameInstructions = median(game.instructions);
    const double labelInstructions = median(labelled.instructions);
    const double instructionRatio = gameInstructions / labelInstructions;
    if (!withoutSanitizers) {
        line("start-up of the game's own binary", "not measured (sanitizer build)");
    } else if (options.callgrindRuns > 0) {
        line("start-up, game to first picture (callgrind)",
             format("%.2f M instructions", gameInstructions / 1e6),
             format("<= %.2f M", StartupInstructionsBudget * labelInstructions / 1e6).c_str(),
             verdict(instructionRatio <= StartupInstructionsBudget));
        line("start-up, window with a label (callgrind)", format("%.2f M instructions", labelInstructions / 1e6));
        line("  game / window with a label", format("%.3f", instructionRatio), "<= 1.50",
             verdict(instructionRatio <= StartupInstructionsBudget));
    } else {
        line("start-up in instructions", "not counted (--callgrind=0)");
    }
    if (withoutSanitizers) {
        line("  the same in wall time, game / label",
             format("%.1f / %.1f ms", median(game.wallMs), median(labelled.wallMs))
                 + format(" = %.2f", median(game.wallMs) / median(labelled.wallMs)));
        line("  the same in CPU time, game / label",
             format("%.1f / %.1f ms", median(game.cpuMs), median(labelled.cpuMs))
                 + format(" = %.2f", median(game.cpuMs) / median(labelled.cpuMs)));
        line("  peak memory (VmHWM) at it, game / label",
             format("%.1f / %.1f MiB", median(game.hwmKb) / 1024, median(labelled.hwmKb) / 1024));
    }
    const double helpMs = median(helpWallMs);
    line("help's first opening, F1 to its first picture",
         format("%.1f ms (median of %.0f)", helpMs, double(helpWallMs.size())), "< 16 ms",
         verdict(helpMs < HelpOpeningBudgetMs));
    line("  the same in CPU time", format("%.1f ms", median(helpCpuMs)));
    if (withoutSanitizers && options.callgrindRuns > 0)
        line("  the same in instructions (callgrind)", format("%.2f M", median(helpInstructions) / 1e6));
    line("CPU while racing, per second of wall time", format("%.2f %% of a core", cpu), "< 3 %", verdict(cpu < 3));
    line("CPU of the idle bare window", format("%.2f %% of a core", median(bareCpu)));
    line("peak memory (VmHWM), race window", format("%.1f MiB", median(raceHwm) / 1024));
    line("peak memory (VmHWM), bare window", format("%.1f MiB", median(bareHwm) / 1024));
    line("  difference", format("%.1f MB", hwmDeltaMb), "<= 10 MB", verdict(hwmDeltaMb <= 10));
    line("race wall time / (ticks x 50 ms)",
         format("%.3f (%.0f ticks", ratio, median(raceTicks)) + format(", %.0f ms)", median(raceWall)), "1 +- 0.05",
         verdict(std::abs(ratio - 1) <= 0.05));
    std::printf("  (medians of %zu race%s; each race beside a bare window idling as long)\n", raceCpu.size(),
                raceCpu.size() == 1 ? "" : "s");
    // A figure that came out as no number means a measurement did not run.
    for (const double figure : {tickMs, evalMs, evalPaintedMs, startRatio, cpu, hwmDeltaMb, ratio, helpMs})
        broken = broken || std::isnan(figure);
    if (broken) {
        std::printf("A measurement failed: a benchmark or a fresh process did not report.\n");
        return 1;
    }
    if (misses > 0 && !options.smoke) {
        std::printf("A figure missed its target (MISS above).\n");
        return 2;
    }
    return 0;
}

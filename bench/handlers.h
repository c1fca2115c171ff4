#pragma once

// Registers the in-process timings of the race window's handlers with Google
// Benchmark. Needs a QApplication on the offscreen platform.
void registerHandlerBenchmarks();

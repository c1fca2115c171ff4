// A program whose end is held up for as long as it is told, under a deadline.
//   exitdeadline_probe TEARDOWN_MS|never DEADLINE_MS
// It writes a line without flushing it, arms the deadline with status 3, then
// takes the time given before main returns 0: the status tells who ended it.
#include "app/exitdeadline.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 2;
    // A pipe's output is held in the buffer until the process ends.
    std::fputs("written before the end\n", stdout);
    const ExitDeadline deadline(std::chrono::milliseconds(std::atoi(argv[2])), 3);
    if (std::strcmp(argv[1], "never") == 0) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[1])));
    return 0;
}

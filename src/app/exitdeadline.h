#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Ends the process with the given status once the time given has passed,
// unless the object is destroyed first. Made once the event loop has
// returned and destroyed once the application object has gone, it bounds how
// long the game may take to end after its last window closed.
//
// Qt's Wayland client (6.4 and 6.8 alike) can wait for ever there: when its
// event thread is asked to stop while a read the main thread prepared for it
// is still pending, it leaves without cancelling that read, and its second
// event thread then waits in libwayland for a reader that never comes. The
// window is gone, but the process stays. Nothing of the game needs writing at
// that point; what the process has buffered for its output is flushed, and
// under LeakSanitizer the leak check runs as it would at a normal exit.
class ExitDeadline
{
public:
    ExitDeadline(std::chrono::milliseconds within, int status);
    ~ExitDeadline();

    ExitDeadline(const ExitDeadline &) = delete;
    ExitDeadline &operator=(const ExitDeadline &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_disarmed;
    bool m_ended = false;
    std::thread m_watch;
};

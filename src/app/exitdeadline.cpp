#include "app/exitdeadline.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// _Exit skips the at-exit handlers, which would run while the main thread is
// still inside the destructor it waits in. The leak check is one of them, so
// it is made here first, where the build has one.
[[noreturn]] void endNow(int status)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace

ExitDeadline::ExitDeadline(std::chrono::milliseconds within, int status)
    : m_watch([this, within, status] {
          std::unique_lock lock(m_mutex);
          if (!m_disarmed.wait_for(lock, within, [this] { return m_ended; }))
              endNow(status);
      })
{
}

ExitDeadline::~ExitDeadline()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_disarmed.notify_one();
    m_watch.join();
}

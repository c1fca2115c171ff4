#pragma once

#include <QByteArray>
#include <QtGlobal>

// What the kernel says about a process's memory in /proc/<pid>/status, for
// the benchmark and the soak run: both judge the program by the kernel's
// count, not by what the allocator believes it holds.
namespace procstatus {

// In KiB; -1 where the status text has no such figure.
struct Memory
{
    qint64 peakKb = -1;      // VmHWM, the most the process has held resident so far
    qint64 residentKb = -1;  // VmRSS
};

Memory parse(const QByteArray &status);

// This process's figures now; both -1 where there is no /proc to read.
Memory self();

} // namespace procstatus

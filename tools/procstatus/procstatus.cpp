#include "procstatus.h"

#include <QFile>

namespace procstatus {

Memory parse(const QByteArray &status)
{
    Memory memory;
    for (const QByteArray &line : status.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon);
        qint64 *figure = key == "VmHWM" ? &memory.peakKb : key == "VmRSS" ? &memory.residentKb : nullptr;
        if (!figure)
            continue;
        // Padded with tabs and spaces, and counted in kB: a figure in any
        // other unit would be misread, so it counts as missing.
        const QList<QByteArray> words = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const qint64 kb = words.value(0).toLongLong(&ok);
        if (ok && words.value(1) == "kB")
            *figure = kb;
    }
    return memory;
}

Memory self()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    return parse(status.readAll());
}

} // namespace procstatus

/*
 * Builds the numbered bet captions from one pattern each, on first use, and returns references to
 * lists that last until exit.
 */
#include "common/betitems.h"

#include "rules/lanes.h"

namespace bets {
namespace {

QStringList numbered(const QString &pattern)
{
    QStringList items;
    // Counts from 1, so number k sits at index k - 1: "Schnecke 1" is item 0.
    for (int k = 1; k <= rules::Lanes; ++k)
        items.append(pattern.arg(k));
    return items;
}

} // namespace

const QStringList &snailItems()
{
    static const QStringList items = numbered(QStringLiteral("Schnecke %1"));
    return items;
}

const QStringList &placeItems()
{
    static const QStringList items = numbered(QStringLiteral("Platz %1"));
    return items;
}

} // namespace bets

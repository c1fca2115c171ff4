#pragma once

#include <QStringList>

// What the bet groups offer, shared by the race window and its copy in the
// help window, so that both always read alike.
namespace bets {

// "Schnecke 1" … "Schnecke 5", lane 1 first; also each snail's name.
const QStringList &snailItems();

// "Platz 1" … "Platz 5", the winner first.
const QStringList &placeItems();

} // namespace bets

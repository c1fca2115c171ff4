#pragma once

// Plain C++, so that the help window and the bet items can count the lanes
// as the rules do without depending on the race window.
namespace rules {

constexpr int Lanes = 5;

} // namespace rules

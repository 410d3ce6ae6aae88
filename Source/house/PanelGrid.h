#pragma once

namespace vx::grid
{
// The control panel's grid in pixels at 100 %: what the pure layout places entries on and
// what the panel component draws around them.
constexpr int kCellWidth = 104;
constexpr int kCellHeight = 122;
constexpr int kFaderHeight = 206;
constexpr int kRowAdvance = 126;
constexpr int kFaderRowAdvance = 210;
constexpr int kLeftWidth = 190;
constexpr int kHeaderHeight = 48;
} // namespace vx::grid

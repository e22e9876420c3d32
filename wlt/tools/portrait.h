// A drawn identity-card portrait: the picture the simulator's card carries.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace wlt {

using Rgb = std::array<std::uint8_t, 3>;

// Flat colours of the drawing, for checks against a decoded copy.
inline constexpr Rgb kPortraitBackground{222, 234, 246};
inline constexpr Rgb kPortraitSkin{238, 196, 164};
inline constexpr Rgb kPortraitHair{38, 30, 28};
inline constexpr Rgb kPortraitJacket{36, 52, 92};

// 102 x 126 pixels, R G B per pixel, top row first.
std::vector<std::uint8_t> DrawPortrait();

}  // namespace wlt

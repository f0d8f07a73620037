/*
 * Gives each texture name a placeholder picture. The name is hashed, letter case ignored, to a hue
 * on the colour wheel. That hue gives a light and a dark colour, which are laid out as an 8x8
 * checker of opaque pixels.
 */
#include "placeholder.h"

#include <cctype>
#include <cmath>

namespace scene {

namespace {

constexpr uint32_t kSide = 8;

// Standard HSV to RGB, with hue in degrees and saturation and value in 0..1. Each sixty-degree
// sector of hue picks which channel gets the chroma c, which gets the ramp x, and which gets none.
// Then m lifts all three channels so the brightest one equals value.
std::array<uint8_t, 3> hsv(double hue, double saturation, double value) {
    const double c = value * saturation;
    const double h = std::fmod(hue, 360.0) / 60.0;
    const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (h < 1) r = c, g = x;
    else if (h < 2) r = x, g = c;
    else if (h < 3) g = c, b = x;
    else if (h < 4) g = x, b = c;
    else if (h < 5) r = x, b = c;
    else r = c, b = x;
    const double m = value - c;
    auto byte = [m](double v) { return uint8_t(std::lround((v + m) * 255)); };
    return {byte(r), byte(g), byte(b)};
}

} // namespace

std::array<std::array<uint8_t, 3>, 2> placeholderColours(std::string_view textureName) {
    // FNV-1a over the lower-case name: stable across runs and machines.
    uint32_t hash = 2166136261u;
    for (char ch : textureName) {
        hash ^= uint8_t(std::tolower(uint8_t(ch)));
        hash *= 16777619u;
    }
    // The unsigned remainder keeps the hue in 0..359 degrees. The light colour then has lower
    // saturation and higher value than the dark one.
    const double hue = double(hash % 360u);
    return {hsv(hue, 0.45, 0.9), hsv(hue, 0.55, 0.55)};
}

Picture placeholderPicture(std::string_view textureName) {
    const auto colours = placeholderColours(textureName);
    Picture picture;
    picture.width = picture.height = kSide;
    picture.rgba.reserve(kSide * kSide * 4);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            // Picks colours index 0 or 1 for each 2x2 block, so neighbouring blocks alternate.
            const auto &c = colours[(x / 2 + y / 2) % 2];
            picture.rgba.insert(picture.rgba.end(), {c[0], c[1], c[2], 255});
        }
    return picture;
}

} // namespace scene

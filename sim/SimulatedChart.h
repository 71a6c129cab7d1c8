// The test chart that the desktop's cameras look at: the emulation pictures
// of the build (tools/emu) and the simulated scene render it. A checkerboard
// with a Siemens star in the middle, magnified by the zoom step about the
// centre of the view and blurred the further the focus is from the zoom
// step's best focus, so that autofocus and the focus tables find a real
// peak. Everything here is deterministic: the same arguments give the same
// samples on every machine.
#pragma once

#include <cstdint>
#include <vector>

namespace km {
namespace chart {

// The lens range the chart is drawn for (the default motor maxima).
constexpr int ZoomSteps = 23;   // 0 to 22
constexpr int FocusSteps = 25;  // 0 to 24

// Width of the view at which one focus step off the best focus blurs by one
// pixel; wider views blur proportionally more.
constexpr int BlurReferenceWidth = 684;

// Chart reflectance of the dark and the light fields, of 65535.
constexpr uint16_t DarkField = 19661;   // 0.3
constexpr uint16_t LightField = 49151;  // 0.75

// The focus position at which the chart is sharp at the zoom step (steps
// outside 0 to 22 count as the nearest end): 5 at zoom 0 rising to 19 at 22.
int BestFocus(int zoom);

// Blur radius in pixels of a view of that width at the zoom and focus.
int BlurRadius(int width, int zoom, int focus);

// The chart's reflectance (0 to 65535) over a width x height view at the
// zoom step, sharp, row by row into out (resized to width x height).
void RenderSharp(int width, int height, int zoom, std::vector<uint16_t>& out);

// Box blur of that radius in place (edges repeat); radius 0 changes nothing.
void BoxBlur(std::vector<uint16_t>& samples, int width, int height, int radius);

// RenderSharp, then BoxBlur by BlurRadius.
void Render(int width, int height, int zoom, int focus, std::vector<uint16_t>& out);

}  // namespace chart
}  // namespace km

// Geometry of the camera's frames: capture frames cut to the sensor area,
// preview frames, and the reduced copy kept with every capture. All frames
// are one channel.
#pragma once

namespace km {

constexpr int SensorWidth = 2736;
constexpr int SensorHeight = 1920;
constexpr int SensorBits = 16;

constexpr int PreviewWidth = 684;
constexpr int PreviewHeight = 480;
constexpr int PreviewBits = 8;

constexpr int ViewWidth = 712;
constexpr int ViewHeight = 500;

}  // namespace km

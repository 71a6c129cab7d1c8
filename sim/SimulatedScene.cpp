/*
 * Computes each frame the simulated camera delivers, on request and from the board's state at that
 * moment. The constructor hooks a callback into the camera, and Render then picks a target, blurs
 * it for the current focus, scales it by exposure, iris, light and filter, and adds the dark level
 * and noise. The setters only change fields that the next Render reads, and one mutex keeps a
 * change from landing in the middle of a frame.
 */
#include "sim/SimulatedScene.h"

#include <algorithm>
#include <cmath>

#include "platform/CameraProtocol.h"
#include "sim/SimulatedChart.h"

namespace km {

namespace {

// Motor numbers of the board.
constexpr int FocusMotor = 0;
constexpr int IrisMotor = 1;
constexpr int ZoomMotor = 2;

// The noise of one frame: xorshift32 from the frame's number.
class Noise {
 public:
  explicit Noise(uint32_t frame) : m_state(frame * 0x9E3779B9u + 0x6D2B79F5u) {
    // Xorshift never leaves a state of 0, which would make every draw -NoiseAmplitude.
    if (m_state == 0) m_state = 1;
  }
  int Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    // An amplitude of 8 gives remainders 0 to 16, shifted to -8 to 8; the shift follows the
    // conversion to int so that it can go negative.
    return int(m_state % uint32_t(2 * SimulatedScene::NoiseAmplitude + 1)) - SimulatedScene::NoiseAmplitude;
  }

 private:
  uint32_t m_state;
};

// Light falloff towards the corners along one axis: 1 in the middle,
// (1 - cornerLight) / 2 less at either edge.
std::vector<double> Falloff(int count, double cornerLight) {
  std::vector<double> out(size_t(std::max(count, 0)));
  const double half = count / 2.0;
  const double loss = (1.0 - cornerLight) / 2.0;
  for (int i = 0; i < count; ++i) {
    // Runs from just above -1 to just below 1, measured at pixel centres. The entries hold the
    // light lost, so a cornerLight of 0.8 costs nearly 0.1 at the edge of each axis.
    const double d = (i + 0.5 - half) / half;
    out[size_t(i)] = loss * d * d;
  }
  return out;
}

// The calibration grid over a view of that width: the preview's geometry
// scaled by width / 684. Lines reflect 85 %, the ground 10 %.
void RenderGrid(int width, int height, std::vector<uint16_t>& out) {
  out.resize(size_t(width) * size_t(height));
  const double scale = width / 684.0;
  const double spacing = SimulatedScene::GridSpacing * scale;
  const double half = SimulatedScene::GridThickness * scale / 2.0;
  // Divided by the scale squared because it multiplies a squared pixel distance, so the bend looks
  // the same at either frame size.
  const double warp = SimulatedScene::GridWarp / (scale * scale);
  const double cx = width / 2, cy = height / 2;
  const auto onLine = [&](double g) {
    // Signed distance to the nearest line. At scale 1 the half-open test below accepts -2 to 2,
    // five pixels.
    const double d = g - std::round(g / spacing) * spacing;
    return d >= -half && d < half;
  };
  for (int y = 0; y < height; ++y) {
    uint16_t* row = out.data() + size_t(y) * size_t(width);
    const double dy = y - cy;
    for (int x = 0; x < width; ++x) {
      const double dx = x - cx;
      const double stretch = 1 + warp * (dx * dx + dy * dy);
      row[x] = onLine(dx * stretch) || onLine(dy * stretch) ? 55705 : 6554;
    }
  }
}

}  // namespace

constexpr double SimulatedScene::FilterTransmission[SimulatedScene::FilterSlots];

SimulatedScene::SimulatedScene(SimulatedCamera& camera, SimulatedIOBoard& board)
    : m_camera(camera), m_board(board) {
  m_camera.SetExposureTiming(true);
  m_camera.SetFrameSource([this](const CameraFrameRequest& request, std::vector<uint16_t>& samples) {
    Render(request.mode, request.exposureUs, request.frameNumber, samples);
  });
}

SimulatedScene::~SimulatedScene() {
  // The callback holds this object's address, so it must be gone before the members are.
  m_camera.SetFrameSource(nullptr);
  m_camera.SetExposureTiming(false);
}

int SimulatedScene::BestFocus(int zoom) { return chart::BestFocus(zoom); }

double SimulatedScene::IrisFactor(double iris, int32_t irisMaximum) {
  // A maximum of 0 counts as a closed iris, factor 0.2, instead of dividing by zero.
  const double open = irisMaximum > 0 ? iris / double(irisMaximum) : 0.0;
  return std::max(0.0, 2.0 * open + 0.2);
}

void SimulatedScene::SetSignalPerMs(double signal) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_signalPerMs = signal;
}

void SimulatedScene::Render(int mode, int32_t exposureUs, uint32_t frameNumber, std::vector<uint16_t>& samples) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_frames;
  const bool full = mode == CameraWire::ModeFull;
  const int width = full ? CameraWire::FrameWidth : CameraWire::PreviewWidth;
  const int height = full ? CameraWire::FrameHeight : CameraWire::PreviewHeight;

  if (m_flat) {
    m_chart.assign(size_t(width) * size_t(height), 65535);
  } else {
    const int zoom = m_board.MotorPosition(ZoomMotor);
    const int focus = m_board.MotorPosition(FocusMotor);
    // Focus is left out of the key because blur is applied afterwards to a copy. The initial width
    // of 0 forces a first drawing.
    if (width != m_sharpWidth || zoom != m_sharpZoom || m_grid != m_sharpGrid) {
      if (m_grid) {
        RenderGrid(width, height, m_sharp);
      } else {
        chart::RenderSharp(width, height, zoom, m_sharp);
      }
      m_sharpWidth = width;
      m_sharpZoom = zoom;
      m_sharpGrid = m_grid;
    }
    // BoxBlur works in place, so blurring m_sharp itself would soften it further with each frame.
    m_chart = m_sharp;
    chart::BoxBlur(m_chart, width, height, chart::BlurRadius(width, zoom, focus));
  }

  const int slot = m_board.FilterSlot();
  // A slot outside the table passes no light, leaving the dark level and noise.
  const double filter = slot >= 0 && slot < FilterSlots ? FilterTransmission[slot] : 0.0;
  const double light = m_board.LightMask() != 0 && !m_lampBroken ? 1.0 : 0.0;
  const double exposureMs = std::max(exposureUs, 0) / 1000.0;
  const double iris = IrisFactor(m_board.IrisAperture(), m_board.MotorMaximum(IrisMotor));
  // Sensor value of a chart reflectance of 65535 in the middle.
  const double gain = m_signalPerMs * exposureMs * iris * light * filter / 65535.0;
  const std::vector<double> across = Falloff(width, m_cornerLight);
  const std::vector<double> down = Falloff(height, m_cornerLight);

  Noise noise(frameNumber);
  samples.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const uint16_t* in = m_chart.data() + size_t(y) * size_t(width);
    uint16_t* out = samples.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      // The losses of both axes add up, 0.1 + 0.1 leaving 0.8 in a corner; the clamp keeps a
      // negative corner light from subtracting from the dark level.
      const double falloff = std::max(0.0, 1.0 - across[size_t(x)] - down[size_t(y)]);
      const double lit = in[x] * gain * falloff;
      // At 4000 per ms, 2 ms and all factors 1, mid-view white gives 8000 + 600 = 8600 before
      // noise, or 33 in a preview.
      const double v = DarkLevel + lit + noise.Next();
      // Clamped first, since converting an out-of-range double to an integer is undefined.
      const double sensor = v <= 0 ? 0 : v >= 65535 ? 65535 : v;
      out[x] = full ? uint16_t(sensor) : uint16_t(uint32_t(sensor) >> 8);
    }
  }
}

// Takes precedence over the grid; clearing it brings back the grid or chart, whichever is
// selected.
void SimulatedScene::SetFlatField(bool flat) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_flat = flat;
}

void SimulatedScene::SetGridTarget(bool grid) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_grid = grid;
}

void SimulatedScene::SetCornerLight(double light) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_cornerLight = light;
}

void SimulatedScene::SetLampBroken(bool broken) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lampBroken = broken;
}

uint32_t SimulatedScene::FramesRendered() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frames;
}

}  // namespace km

// A simulated scene in front of the simulated camera: every frame the
// camera makes ready is computed from the state the simulated board and
// camera hold at that moment: the light (on while any board light is lit),
// the filter slot, the exposure, and the iris, zoom and focus motors. The
// scene is the test chart (sim/SimulatedChart.h) magnified by the zoom and
// blurred away from the zoom step's best focus, or a flat white field, lit
// in proportion to the exposure and the iris, darkened towards the corners,
// on a dark level with noise. While attached, the camera also takes its
// exposure time on the clock before a frame is ready.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/SimulatedCamera.h"
#include "sim/SimulatedIOBoard.h"

namespace km {

class SimulatedScene {
 public:
  // Sensor value of a covered lens (16-bit frames; previews get it / 256).
  static constexpr uint16_t DarkLevel = 600;
  // Noise around the dark level: a uniform value of -NoiseAmplitude to
  // +NoiseAmplitude per sample, different in every frame.
  static constexpr int NoiseAmplitude = 8;
  // Sensor value per millisecond of exposure of a white chart field in the
  // middle of the view, with the light on, no filter and iris factor 1, unless
  // SetSignalPerMs says otherwise.
  static constexpr double SignalPerMs = 4000.0;
  // Light that reaches the corners, of the middle's.
  static constexpr double CornerLight = 0.8;
  // Light that each filter slot lets through (slot 0 is empty).
  static constexpr int FilterSlots = 6;
  static constexpr double FilterTransmission[FilterSlots] = {1.0, 0.5, 0.5, 0.5, 0.5, 0.5};

  // Attaches the scene as the camera's frame source; the camera and the
  // board must outlive it.
  SimulatedScene(SimulatedCamera& camera, SimulatedIOBoard& board);
  // The camera goes back to its patterns and to frames without exposure
  // time.
  ~SimulatedScene();
  SimulatedScene(const SimulatedScene&) = delete;
  SimulatedScene& operator=(const SimulatedScene&) = delete;

  // The focus at which the scene is sharp at the zoom step.
  static int BestFocus(int zoom);
  // The iris factor of the brightness: 2 x iris / maximum + 0.2 (the
  // emulation pictures' own), where iris is where the iris stands
  // (SimulatedIOBoard::IrisAperture).
  static double IrisFactor(double iris, int32_t irisMaximum);

  // A brighter or darker scene (a light source of another strength).
  void SetSignalPerMs(double signal);

  // The frame the camera sees now in that mode (0 full, 1 preview) at that
  // exposure, numbered frameNumber (the noise follows the number).
  void Render(int mode, int32_t exposureUs, uint32_t frameNumber, std::vector<uint16_t>& samples);
  // Frames the camera asked for so far.
  uint32_t FramesRendered() const;

  // The target in view: the test chart (the default), or a flat white field
  // as the flat-field tests see the empty plate (neither magnified nor
  // blurred).
  void SetFlatField(bool flat);
  // The target in view: the lens-calibration grid (bright straight lines
  // on a dark ground, GridSpacing apart and GridThickness thick at the
  // preview's scale, with a barrel warp of GridWarp at the preview's scale)
  // in place of the chart, blurred away from the best focus as the chart is.
  void SetGridTarget(bool grid);
  static constexpr int GridSpacing = 40;
  static constexpr int GridThickness = 5;
  static constexpr double GridWarp = 9e-8;
  // Light that reaches the corners, of the middle's (CornerLight unless
  // set); below 0 the light ends before it reaches the corners.
  void SetCornerLight(double light);
  // While set, no light reaches the scene whatever lights the board has
  // switched on (a lamp that never comes on).
  void SetLampBroken(bool broken);

 private:
  SimulatedCamera& m_camera;
  SimulatedIOBoard& m_board;
  mutable std::mutex m_mutex;
  uint32_t m_frames = 0;
  double m_signalPerMs = SignalPerMs;
  bool m_flat = false;
  bool m_grid = false;
  double m_cornerLight = CornerLight;
  bool m_lampBroken = false;
  // The sharp chart of the last view, kept while the view and zoom stay.
  std::vector<uint16_t> m_sharp;
  int m_sharpWidth = 0;
  int m_sharpZoom = -1;
  bool m_sharpGrid = false;
  std::vector<uint16_t> m_chart;
};

}  // namespace km

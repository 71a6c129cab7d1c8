/*
 * Takes the working image through up to five correction steps chosen by the bits of a mode, and
 * maps exposure, target and binning codes to numbers. iProcessFlow passes m_work through dark
 * subtraction, shading, base clamp, noise reduction and binning in that fixed order, whatever bits
 * are set, then moves it to the output. The steps share m_work and, except for noise reduction,
 * take their settings from m_captureInfo just before they run. The mode bits are used up by a run,
 * so they must be set again before the next one.
 */
#include "imageprocess/ImageProcessAlgo.h"

#include "KMLog.h"

namespace km {

namespace {

constexpr const char* Source = "imageprocess/ImageProcessAlgo.cpp";

void Message(int line, const char* text) { WriteLog(LOG_MESSAGE, Source, line, "%s", text); }

}  // namespace

namespace {

// The texts one step logs around its run.
struct StepTexts {
  const char* start;
  const char* end;
  const char* fail;
};

// Runs one step when its bit is set and clears the bit whatever the step
// gave; a failure sets the flow's result to the step's code. The lines of a
// step carry the line of its call.
template <typename Run>
void RunStep(int line, int32_t& mode, int32_t bit, const StepTexts& texts, int32_t failCode,
             int32_t& result, Run run) {
  if (!(mode & bit)) return;
  Message(line, texts.start);
  const int32_t step = run();
  Message(line, texts.end);
  // A failure does not stop the flow: later steps still run on the same image, and a later failure
  // replaces the code. If dark subtraction and noise reduction both fail, the result is
  // FLOW_NOISE_FAILED.
  if (step != STEP_OK) {
    Message(line, texts.fail);
    result = failCode;
  }
  mode &= ~bit;
}

}  // namespace

float ExposureIndexToSeconds(int32_t index) {
  static const float Seconds[20] = {0.01f, 0.03f, 0.06f, 0.1f,  0.2f,  0.3f, 0.5f,
                                    0.7f,  1.0f,  1.5f,  2.0f,  3.0f,  4.0f, 5.0f,
                                    10.0f, 15.0f, 20.0f, 30.0f, 45.0f, 60.0f};
  // An index outside 0 to 19 gives 0.
  return index >= 0 && index < 20 ? Seconds[index] : 0.0f;
}

int32_t ExposureSecondsToIndex(float seconds) {
  // Lower bounds of the indices 1 to 30.
  static const double Bounds[30] = {0.02, 0.045, 0.08, 0.15, 0.25, 0.4,  0.6,  0.85, 1.25, 1.75,
                                    2.5,  3.5,   4.5,  7.5,  12.5, 17.5, 25,   37.5, 52.5, 90,
                                    150,  210,   270,  450,  750,  1050, 1500, 2250, 3150, 4500};
  // The float is widened, not rounded, so 0.02f is slightly below the bound 0.02 and gives index
  // 0.
  const double value = seconds;
  if (value < Bounds[0]) return 0;
  // The highest bound reached decides: 1.0 passes 0.85 at i = 7 and gives 8, the index of 1.0f in
  // the seconds table.
  for (int32_t i = 29; i >= 0; --i)
    if (value >= Bounds[i]) return i + 1;
  return 31;  // not a number
}

float TargetFraction(int32_t index) {
  switch (index) {
    case 0:
      return 0.25f;
    case 1:
      return 0.5f;
    case 2:
      return 0.75f;
    case 3:
      return 1.0f;
    default:
      return 0.0f;
  }
}

int32_t BinningSampleCount(int32_t mode) {
  switch (mode) {
    case 1:
      return 4;
    case 2:
      return 16;
    case 3:
      return 36;
    default:
      return 1;
  }
}

int32_t ImageProcessAlgo::iProcessFlow(wxImage& output) {
  int32_t result = FLOW_OK;
  // A reference, so each bit RunStep clears is cleared in m_processFlowMode itself.
  int32_t& mode = m_processFlowMode.bits;
  // The output's buffer takes the first result that needs one.
  m_work.ReuseBufferOf(output);
  if (mode != 0) {
    RunStep(__LINE__, mode, FLOW_DARK_SUBTRACTION,
            {"Correction-Dark sub start", "Correction-Dark sub end", "Correction-Dark sub fail"},
            FLOW_DARK_FAILED, result, [&] {
              m_dark.SetKeys(m_captureInfo);
              return m_dark.Apply(m_work);
            });
    RunStep(__LINE__, mode, FLOW_SHADING,
            {"Correction-Shading correction start", "Correction-Shading correction end",
             "Correction-Shading correction fail"},
            FLOW_SHADING_FAILED, result, [&] {
              m_shading.SetKeys(m_captureInfo);
              return m_shading.Apply(m_work);
            });
    RunStep(__LINE__, mode, FLOW_BASE_CLAMP,
            {"Correction-Base correction start", "Correction-Base correction end",
             "Correction-Base correction fail"},
            FLOW_BASE_FAILED, result, [&] {
              m_base.LoadThreshold(m_captureInfo);
              return m_base.Apply(m_work);
            });
    RunStep(__LINE__, mode, FLOW_NOISE_REDUCTION,
            {"Correction-Noise reduction start", "Correction-Noise reduction end",
             "Correction-Noise reduction fail"},
            FLOW_NOISE_FAILED, result, [&] { return m_noise.Apply(m_work); });
    RunStep(__LINE__, mode, FLOW_BINNING,
            {"Correction-Binning process start", "Correction-Binning process end",
             "Correction-Binning process fail"},
            FLOW_BINNING_FAILED, result, [&] {
              m_binning.SetMode(m_captureInfo);
              return m_binning.Apply(m_work);
            });
  }
  // Bits still set here belong to none of the five steps. This code replaces any step's failure
  // code, yet the output still receives the processed image.
  if (mode != 0) {
    Message(__LINE__, "m_processFlowMode != 0");
    m_work.MoveTo(output);
    return FLOW_UNKNOWN_STEP;
  }
  m_work.MoveTo(output);
  Message(__LINE__, "iProcessFlow end");
  return result;
}

}  // namespace km

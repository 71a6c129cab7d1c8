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
  if (step != STEP_OK) {
    Message(line, texts.fail);
    result = failCode;
  }
  mode &= ~bit;
}

}  // namespace

int32_t ImageProcessAlgo::iProcessFlow(wxImage& output) {
  int32_t result = FLOW_OK;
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

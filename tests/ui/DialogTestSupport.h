// What the tests of the capture actions' dialogs share: a shown 1024 x 700
// frame at the screen's corner in a working folder of the test's own (with
// "./res/pie" and the image handlers), presses of the kit's buttons as the
// toolkit delivers them, and the texts of the message dialogs that ran
// meanwhile.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/window.h>

#include "KMGuiTestSupport.h"
#include "KMTestSupport.h"
#include "data/KMLang.h"

namespace km {
namespace test {

class DialogTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  wxFrame* Frame() const { return m_frame; }
  // A language table whose every value tells its key ("[Base_OK]").
  void UseTellingLanguage();

 private:
  wxFrame* m_frame = nullptr;
  std::unique_ptr<KMLang> m_lang;
  KMLang* m_previousLang = nullptr;
};

// A press and release of the left button on the window, as the toolkit
// would deliver them, then the queued events (the click) handled.
void Press(wxWindow& window);
// A scroll-changed event of the slider with its current value, handled.
void SendSliderChange(wxWindow& slider);

// While it exists every modal dialog ends at once with the answer; the
// message dialogs' texts are kept in order, other dialogs by class name.
class MessageRecorder {
 public:
  explicit MessageRecorder(int answer = wxID_OK);
  const std::vector<std::string>& Texts() const { return m_texts; }
  void Clear() { m_texts.clear(); }
  // Called with each dialog before it ends (as the recorder's onEnter).
  std::function<void(wxDialog&)> onEnter;
  // When it answers true the dialog runs as usual (and is not recorded).
  std::function<bool(wxDialog&)> letRun;

 private:
  ModalDialogRecorder m_recorder;
  std::vector<std::string> m_texts;
};

// Runs the dialog modally; once it runs, act() is called with it (from the
// event loop). A dialog still running after 10 s ends with -1.
int RunModal(wxDialog& dialog, const std::function<void()>& act);

}  // namespace test
}  // namespace km

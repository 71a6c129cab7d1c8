/*
 * Builds the window-side scaffolding for dialog tests: a fixture with a shown parent frame,
 * synthetic input, and ways to answer or drive modal dialogs. Input events go straight to a
 * window's event handler, so neither the pointer nor the window system takes part. The fixture
 * swaps the global language pointer and puts it back at teardown.
 */
#include "DialogTestSupport.h"

#include <filesystem>

#include <wx/app.h>
#include <wx/timer.h>

#include "data/KMLang.h"
#include "image/imageinit.h"
#include "ui/KMDialogMessage.h"

namespace km {
namespace test {

void DialogTest::SetUp() {
  TempDirTest::SetUp();
  InitAllImageHandlers();
  std::filesystem::create_directories("res/pie");
  m_previousLang = g_pCurrentLang;
  m_frame = new wxFrame(nullptr, wxID_ANY, "dialog test", wxPoint(0, 0), wxSize(1024, 700),
                        wxFRAME_NO_TASKBAR);
  m_frame->Show();
  Settle(30);
}

void DialogTest::TearDown() {
  if (m_frame) m_frame->Destroy();
  Settle(10);
  // The global may still point into m_lang, so it is restored before the table is freed.
  g_pCurrentLang = m_previousLang;
  m_lang.reset();
  TempDirTest::TearDown();
}

void DialogTest::UseTellingLanguage() {
  m_lang = std::make_unique<KMLang>();
// Each table row becomes one pair made from its key alone: Base_OK gives "Base_OK" and
// "[Base_OK]"; the three translations are ignored.
#define KM_LANG_ROW(key, english, traditional, simplified) \
  m_lang->pairs.push_back({#key, "[" #key "]"});
#include "tools/lang/LangTable.def"
#undef KM_LANG_ROW
  g_pCurrentLang = m_lang.get();
}

namespace {

void Deliver(wxWindow& window, wxEventType type) {
  wxMouseEvent event(type);
  event.SetEventObject(&window);
  event.SetPosition(wxPoint(window.GetClientSize().x / 2, window.GetClientSize().y / 2));
  event.SetLeftDown(type == wxEVT_LEFT_DOWN);
  window.GetEventHandler()->ProcessEvent(event);
}

void HandleQueued() {
  wxTheApp->ProcessPendingEvents();
  wxTheApp->ProcessPendingEvents();
}

}  // namespace

void Press(wxWindow& window) {
  Deliver(window, wxEVT_LEFT_DOWN);
  Deliver(window, wxEVT_LEFT_UP);
  HandleQueued();
}

void SendSliderChange(wxWindow& slider) {
  wxScrollEvent event(wxEVT_SCROLL_CHANGED, slider.GetId());
  event.SetEventObject(&slider);
  slider.GetEventHandler()->ProcessEvent(event);
}

MessageRecorder::MessageRecorder(int answer) : m_recorder(answer) {
  // Both callbacks read the public members through this at call time, so a test may set them after
  // construction. The text is stored before onEnter runs, so onEnter already finds it in Texts().
  m_recorder.onEnter = [this](wxDialog& dialog) {
    if (letRun && letRun(dialog)) return;  // runs; not an answered dialog
    if (auto* message = dynamic_cast<KMDialogMessageBase*>(&dialog)) {
      m_texts.push_back(std::string(message->text->label.utf8_str()));
    } else {
      m_texts.push_back(typeid(dialog).name());
    }
    if (onEnter) onEnter(dialog);
  };
  m_recorder.letRun = [this](wxDialog& dialog) { return letRun && letRun(dialog); };
}

int RunModal(wxDialog& dialog, const std::function<void()>& act) {
  // Queued before ShowModal blocks, so the modal loop is what runs act.
  wxTheApp->CallAfter([&dialog, act] {
    if (dialog.IsModal()) act();
  });
  wxTimer giveUp;
  giveUp.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (dialog.IsModal()) dialog.EndModal(-1);
  });
  giveUp.StartOnce(10000);
  const int result = dialog.ShowModal();
  giveUp.Stop();
  return result;
}

}  // namespace test
}  // namespace km

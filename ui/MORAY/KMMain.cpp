#include "ui/MORAY/KMMain.h"

#include <wx/dir.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "KMDefine.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMLog.h"
#include "KMNet.h"
#include "KMPlatform.h"
#include "KMSnapScreen.h"
#include "KMUSBIOBoard.h"
#include "KMWeb.h"
#include "alg/LensCorrection.h"
#include "data/KMLang.h"
#include "data/KMState.h"
#include "data/KMStateFile.h"
#include "factory/KMPanelFactory.h"
#include "factory/KMPanelFactoryCamAlign.h"
#include "factory/KMPanelFactoryEMI.h"
#include "factory/KMPanelFactoryFocusTable.h"
#include "factory/KMPanelFactoryLDC.h"
#include "ui/KMDialogInit.h"
#include "ui/KMDialogShutdown.h"
#include "ui/KMImageProcess.h"
#include "ui/KMPanelCapture.h"
#include "ui/KMPanelImage.h"
#include "ui/KMPanelNetwork.h"
#include "ui/KMPanelSettings.h"
#include "ui/KMPanelThumbnail.h"
#include "ui/KMShellValues.h"

namespace km {

KMMain* gMainFrame = nullptr;

namespace {

#define MAIN_LOG(...) WriteLog(LOG_MESSAGE, MainLogSource, __LINE__, __VA_ARGS__)

// The export folder's default on this platform: the user's documents
// folder, "/" and the title.
void SetDefaultExportFolder(const wxString& title) {
  if (!g_strDirectory().empty()) return;
  g_strDirectory() = wxStandardPaths::Get().GetDocumentsDir() + "/" + title;
  if (!wxDir::Exists(g_strDirectory())) MakeFolderPath(g_strDirectory(), 0777);
}

// The correction-table check's notices: a message box, centred, no parent.
void ShowNotice(const wxString& text) { wxMessageBox(text, "Message", wxOK | wxCENTRE); }

}  // namespace

wxBEGIN_EVENT_TABLE(KMMain, wxFrame)
  EVT_TIMER(wxID_ANY, KMMain::OnTimer)
  EVT_MENU(wxID_ANY, KMMain::OnMenu)
  EVT_BUTTON(wxID_ANY, KMMain::OnButton)
  EVT_KEY_DOWN(KMMain::OnKey)
  EVT_CHAR(KMMain::OnKey)
wxEND_EVENT_TABLE()

KMMain::KMMain(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxPoint(0, 0), wxSize(PanelWidth, PanelHeight),
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX, "frame"),
      m_timerIdle(this, ID_TIMER_IDLE),
      m_timerWeb(this, ID_TIMER_WEB),
      m_lastCursor(0, 0) {
  gMainFrame = this;
  // Only when the frame's decorations took room: without a window manager
  // the toolkit shrinks a frame without a resize border to 1 x 1 when its
  // client size is set again.
  if (GetClientSize() != wxSize(PanelWidth, PanelHeight)) SetClientSize(PanelWidth, PanelHeight);
  Centre(wxBOTH);
  SetBackgroundColour(wxColour(0, 0, 0));
  SetFont(wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                 "Liberation Sans"));

  InitLensCorrection();
  KMHwIF::Start();

  MAIN_LOG("Net/Web::Start");
  KMNet::Start();
  KMWeb::Start();
  MAIN_LOG("Net/Web::End");
  MAIN_LOG("KMSnapScreen::Start");
  KMSnapScreen::Init();
  MAIN_LOG("LoadLang::Start");
  MAIN_LOG("LoadLang::Start 4-1-4");
  MAIN_LOG("LoadLang::Start 9-1");
  LoadLang();
  MAIN_LOG("LoadLang::End");

  SetDefaultExportFolder(title);

  m_correctionTableMissing = false;
  m_correctionTableMissing = CheckCorrectionTable(&ShowNotice);

  BuildPanel<KMPanelCapture>(PANEL_CAPTURE);
  BuildPanel<KMPanelImage>(PANEL_IMAGE);
  BuildPanel<KMPanelSettings>(PANEL_SETTINGS);
  BuildPanel<KMPanelThumbnail>(PANEL_THUMBNAIL);
  BuildPanel<KMPanelNetwork>(PANEL_NETWORK);

  {
    KMDialogInit init(this, wxPoint(0, 0), wxSize(0, 0));
    init.ShowModal();
  }

  m_lastCursor = wxGetMousePosition();
  ShowPanel(PANEL_CAPTURE);
  m_timerWeb.Start(WebTimerMs);
  m_timerIdle.Start(IdleTimerMs);
}

KMMain::~KMMain() {
  g_iLight.store(LIGHT_OFF);
  m_timerWeb.Stop();
  m_timerIdle.Stop();
  // No worker of a screen outlives what it uses: every live view and every
  // procedure thread ends before the first panel goes.
  for (KMPanelBase* panel : m_panels.Built()) panel->StopWorkers();
  KMPanelBase* capture = m_panels.Get(PANEL_CAPTURE);
  m_panels.Set(PANEL_CAPTURE, nullptr);
  delete capture;
  KMState::Save();
  gMainFrame = nullptr;
}

void KMMain::BuildFactoryPanels() {
  BuildPanel<KMPanelFactory>(PANEL_FACTORY);
  BuildPanel<KMPanelFactoryCamAlign>(PANEL_FACTORY_CAMALIGN);
  BuildPanel<KMPanelFactoryFocusTable>(PANEL_FACTORY_FOCUSTABLE);
  BuildPanel<KMPanelFactoryLDC>(PANEL_FACTORY_LDC);
  BuildPanel<KMPanelFactoryEMI>(PANEL_FACTORY_EMI);
}

KMPanelBase* PanelSlots::Get(int index) const {
  return index >= 0 && index < PanelCount ? m_panels[index] : nullptr;
}

void PanelSlots::Set(int index, KMPanelBase* panel) {
  if (index >= 0 && index < PanelCount) m_panels[index] = panel;
}

void PanelSlots::Show(int index) {
  for (KMPanelBase* panel : m_panels) {
    if (panel && panel->IsShown()) {
      panel->Hide();
      panel->OnPanelLeave();
    }
  }
  if (KMPanelBase* target = Get(index)) {
    target->Show();
    target->OnPanelEnter();
  }
}

std::vector<KMPanelBase*> PanelSlots::Built() const {
  std::vector<KMPanelBase*> built;
  for (KMPanelBase* panel : m_panels) {
    if (panel) built.push_back(panel);
  }
  return built;
}

void KMMain::ShowPanel(int index) {
  if (index == PANEL_FACTORY && !m_panels.Get(PANEL_FACTORY)) BuildFactoryPanels();
  m_panels.Show(index);
  KMState::ResetSleepTimer();
}

void KMMain::OnTimer(wxTimerEvent& event) {
  if (event.GetId() == ID_TIMER_WEB) KMWeb::Poll();

  if (KMState::IsSleepTime()) {
    if (!m_asleep) {
      m_asleep = true;
      SetDisplayPower(0);
    }
    if (auto* capture = dynamic_cast<KMPanelCapture*>(m_panels.Get(PANEL_CAPTURE))) {
      capture->ReleaseLightButtons();
    }
    g_iLight.store(LIGHT_OFF);
    // Awake at the next tick, which then handles the request.
    if (g_bShutdownRequest.load()) KMState::ResetSleepTimer();
  } else {
    if (m_asleep) {
      m_asleep = false;
      SetDisplayPower(1);
    }
    // The power button waits while a progress dialog runs (the timers fire
    // in its modal loop too): no capture or export is cut off.
    if (g_bShutdownRequest.load() && !IsProgressDialogRunning()) {
      m_timerWeb.Stop();
      m_timerIdle.Stop();
      {
        KMDialogShutdown shutdown(this, ShutdownCountSeconds);
        shutdown.ShowModal();
      }
      Close(true);
      return;
    }
  }

  const wxPoint cursor = wxGetMousePosition();
  if (cursor != m_lastCursor) {
    KMState::ResetSleepTimer();
    m_lastCursor = cursor;
  }
}

void KMMain::OnMenu(wxCommandEvent& event) {
  // The debug menu's commands, each with its item in m_menuItems (the status
  // flag's two radio items, then the plates' four).
  struct Command {
    int id;
    int item;
    void (*run)();
  };
  static const Command commands[] = {
      {ID_MENU_SHUTDOWN_REQUEST, -1, [] { KMUSBIOBoard::RaiseShutdownRequest(); }},
      {ID_MENU_STATUS_ON, 0, [] { KMUSBIOBoard::SetStatusFlag(true); }},
      {ID_MENU_STATUS_OFF, 1, [] { KMUSBIOBoard::SetStatusFlag(false); }},
      {ID_MENU_PLATE_5, 2, [] { KMUSBIOBoard::SetPlateLight(LIGHT_TRANS_UV); }},
      {ID_MENU_PLATE_8, 3, [] { KMUSBIOBoard::SetPlateLight(LIGHT_TRANS_WHITE); }},
      {ID_MENU_PLATE_12, 4, [] { KMUSBIOBoard::SetPlateLight(LIGHT_TRANS_RGB); }},
      {ID_MENU_PLATE_7, 5, [] { KMUSBIOBoard::SetPlateLight(LIGHT_EPI_CYAN_RED); }},
  };
  for (const Command& command : commands) {
    if (command.id != event.GetId()) continue;
    command.run();
    if (command.item >= 0 && m_menuItems[command.item]) m_menuItems[command.item]->Check(true);
  }
}

}  // namespace km

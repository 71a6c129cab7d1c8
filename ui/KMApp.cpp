#include "ui/KMApp.h"

#include <wx/dir.h>
#include <wx/filefn.h>

#include "KMCameraIF.h"
#include "KMDefine.h"
#include "KMHwIF.h"
#include "KMLog.h"
#include "KMNet.h"
#include "KMPlatform.h"
#include "KMSnapScreen.h"
#include "KMUSB.h"
#include "KMUSBIOBoard.h"
#include "KMUSBIOBoardSDK.h"
#include "KMWeb.h"
#include "alg/LensCorrection.h"
#include "data/KMDataFolder.h"
#include "data/KMState.h"
#include "data/KMStateFile.h"
#include "image/imageinit.h"
#include "sim/SimulatedDevices.h"
#include "ui/KMShellValues.h"
#include "ui/MORAY/KMMain.h"

namespace km {

namespace {

// Toolkit assertions of the running program go to the diagnostic log; a
// message box on the cabinet's screen would help nobody.
void LogAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
               const wxString& msg) {
  WriteLog(LOG_ERROR, MainLogSource, __LINE__, "toolkit assertion %s(%d) %s: %s %s",
           static_cast<const char*>(file.utf8_str()), line,
           static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
           static_cast<const char*>(msg.utf8_str()));
}

}  // namespace

wxString& EngineerModeMarker() {
  static wxString* path = new wxString("/opt/setting.engineer.mode");
  return *path;
}

ProgramOptions ParseProgramOptions(int argc, const wxString* argv) {
  ProgramOptions options;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == "--simulate") {
      options.simulatedDevices = true;
    } else if (argv[i].StartsWith("--web-")) {
      KMWeb::ParseProgramOption(argv[i].utf8_str());  // logs a malformed value
    } else if (argv[i] == "--remote-click") {
      KMSnapScreen::ParseProgramOption(argv[i].utf8_str());
    } else {
      WriteLog(LOG_WARNING, MainLogSource, __LINE__, "unknown option %s",
               static_cast<const char*>(argv[i].utf8_str()));
    }
  }
  return options;
}

KMApp::KMApp() = default;

KMApp::~KMApp() { delete m_checker; }

bool KMApp::OnInit() {
  RouteToolkitLogToDiagnostics();
  wxSetAssertHandler(&LogAssert);
  std::vector<wxString> args;
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  const ProgramOptions options = ParseProgramOptions(argc, args.data());
  if (options.simulatedDevices) InstallSimulatedDevices(IOBoardVendorId(), IOBoardProductId());

  // 1. One copy only. The lock file lives in the storage folder.
  if (!wxDir::Exists(InstanceFolder)) MakeFolderPath(InstanceFolder, 0777);
  m_checker = new wxSingleInstanceChecker;
  if (!m_checker->Create(InstanceName, InstanceFolder)) {
    WriteLog(LOG_ERROR, MainLogSource, __LINE__, "single-instance lock in %s failed", InstanceFolder);
  }
  if (m_checker->IsAnotherRunning()) {
    delete m_checker;
    m_checker = nullptr;
    return false;
  }

  // 2. Image file handlers.
  InitAllImageHandlers();
  // 3. The data folder.
  if (!wxDir::Exists(DataFolder)) MakeFolderPath(DataFolder, 0777);
  // 4. Engineer mode: on for the whole run while the marker exists.
  g_bEngineerMode.store(wxFileExists(EngineerModeMarker()) ? 1 : 0);
  // 5. The sleep time that holds when the settings file has none.
  g_iSleep.store(5);
  // 6. The settings.
  KMState::Load();
  // 7. The focus tables.
  KMHwIF::LoadFocusTables();
  // 8 to 10. The USB bus, the IO board, the camera (after the board: it
  // reads the board's device record). The board's model id stays in force.
  KMUSB::Init();
  KMUSBIOBoard::Init();
  KMState::InitCamera();
  // 12. Platform hook, display on.
  PlatformInit();
  SetDisplayPower(1);
  // 13.
  WriteLog(LOG_MESSAGE, MainLogSource, __LINE__, "KMUSB::Init");
  // 14, 15. The main frame.
  KMMain* frame = new KMMain(MainTitle);
#ifdef KM_CABINET
  frame->ShowFullScreen(true);
#else
  frame->Show(true);
#endif
  return true;
}

int KMApp::OnExit() {
  KMWeb::Stop();
  KMNet::Stop();
  KMSnapScreen::Release();
  KMUSB::Exit();
  KMHwIF::Stop();
  ReleaseLensCorrection();
  delete m_checker;
  m_checker = nullptr;
  return 0;
}

}  // namespace km

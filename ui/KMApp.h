// The application object: the program's entry into the GUI toolkit. It lets
// only one copy of the program run, brings up the storage folder, the
// settings, the focus tables and the two USB devices in a fixed order,
// builds and shows the main frame, and at the end of the run stops the
// services that the main frame started.
#pragma once

#include <wx/app.h>
#include <wx/snglinst.h>
#include <wx/string.h>

namespace km {

// The single-instance name and the folder of its lock file (one the
// program can write).
constexpr const char InstanceName[] = "BANDORA820";
constexpr const char InstanceFolder[] = "./storage";
// The title of the main frame.
constexpr const char MainTitle[] = "Bandora 820";

// The engineer-mode marker: while the file exists at start-up, engineer mode
// is on for the run. Tests point it elsewhere.
wxString& EngineerModeMarker();  // "/opt/setting.engineer.mode"

// The program's command-line options.
struct ProgramOptions {
  // "--simulate": the simulated camera and IO board instead of the devices
  // on USB.
  bool simulatedDevices = false;
};
// Reads the options; "--web-..." options go to the web server's options
// (KMWeb::ParseProgramOption); an unknown argument is logged as a warning
// and skipped.
ProgramOptions ParseProgramOptions(int argc, const wxString* argv);

class KMApp : public wxApp {
 public:
  KMApp();
  ~KMApp() override;

  // Start-up; false ends the program at once (another copy runs).
  bool OnInit() override;
  // Called after the main frame was destroyed: stops the services.
  int OnExit() override;

 private:
  wxSingleInstanceChecker* m_checker = nullptr;
};

}  // namespace km

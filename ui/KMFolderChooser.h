// The one folder chooser of the screens (the capture screen's Save, the
// image review screen's Save and Export, the thumbnail screen's export):
// the toolkit's directory dialog with the text of "KMDMsg_ChooseFolder",
// folders that must exist, window name "wxDirCtrl", preset to the folder
// chosen last (g_strDirectory). Tests put a chooser of their own in
// through Selection<FolderChooser>.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include "KMSelection.h"

namespace km {

class FolderChooser {
 public:
  virtual ~FolderChooser() = default;
  // True with the chosen folder in path when the user confirmed one;
  // false (path untouched) for anything else.
  virtual bool Choose(wxWindow* parent, wxString& path) = 0;
};

// The toolkit's directory dialog.
FolderChooser& DirectoryDialogChooser();

template <>
FolderChooser& DefaultSelection<FolderChooser>();

// Runs the chooser in use.
bool ChooseFolder(wxWindow* parent, wxString& path);

}  // namespace km

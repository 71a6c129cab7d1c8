/*
 * Lets the user pick a folder through a replaceable chooser: ChooseFolder asks the one held by
 * Selection, for which DefaultSelection names the toolkit's directory dialog.
 */
#include "ui/KMFolderChooser.h"

#include <wx/dirdlg.h>

#include "data/KMLang.h"
#include "data/KMState.h"

namespace km {

namespace {

class DirectoryDialog : public FolderChooser {
 public:
  bool Choose(wxWindow* parent, wxString& path) override {
    // Without a language loaded the dialog still opens, with an empty message.
    const wxString message = g_pCurrentLang ? g_pCurrentLang->GetKMDMsg_ChooseFolder() : wxString();
    wxDirDialog dialog(parent, message, wxString(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST,
                       wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
    // The toolkit's native dialog keeps a name of its own.
    dialog.SetName("wxDirCtrl");
    dialog.SetPath(g_strDirectory());
    if (dialog.ShowModal() != wxID_OK) return false;
    // An OK that names no folder chooses nothing.
    const wxString chosen = dialog.GetPath();
    if (chosen.empty()) return false;
    path = chosen;
    return true;
  }
};

}  // namespace

FolderChooser& DirectoryDialogChooser() {
  // Made at the first call and kept until the program ends, so the returned reference stays valid.
  static DirectoryDialog chooser;
  return chooser;
}

template <>
FolderChooser& DefaultSelection<FolderChooser>() {
  return DirectoryDialogChooser();
}

bool ChooseFolder(wxWindow* parent, wxString& path) {
  return Selection<FolderChooser>::Get().Choose(parent, path);
}

}  // namespace km

// The three progress dialogs that change or copy the image library:
// KMDialogClrImg deletes every capture, KMDialogDelImg the selected ones,
// KMDialogExpImg exports the selected ones into UsbExportFolder with their
// information trailer and clears the selection.
//
// 1024 x 50, centred on the screen, gauge x 99, each tick counts as user
// activity; no cancel. The export takes its settings (save type, stamp,
// annotations, digital zoom) when it is built, on the main thread; its
// worker has the text of annotations and stamp drawn on the main thread.
#pragma once

#include "data/KMImageStore.h"
#include "ui/KMDialogVK.h"
#include "ui/KMExportImage.h"
#include "ui/KMProgressDialog.h"

namespace km {

// What the two deletions share: the caption "DelImg", the worker that runs
// one deletion of the library with the dialog's progress.
class KMDialogDeleteImages : public KMProgressDialog {
 public:
  ~KMDialogDeleteImages() override;

 protected:
  using Deletion = void (*)(KMProgress& progress);
  KMDialogDeleteImages(wxWindow* parent, Deletion deletion);

 private:
  void Work() override;

  const Deletion m_deletion;
};

// Deletes every capture (KMImageStore::DeleteAll).
class KMDialogClrImg : public KMDialogDeleteImages {
 public:
  explicit KMDialogClrImg(wxWindow* parent);
};

// Deletes the selected captures (KMImageStore::DeleteSelected).
class KMDialogDelImg : public KMDialogDeleteImages {
 public:
  explicit KMDialogDelImg(wxWindow* parent);
};

class KMDialogExpImg : public KMProgressDialog {
 public:
  // fromImageScreen: the review screen's Save exports with the record's
  // levels and invert flag; the thumbnail screen exports the full range.
  KMDialogExpImg(wxWindow* parent, bool fromImageScreen);
  ~KMDialogExpImg() override;

  const bool fromImageScreen;
  // Files written by the run.
  int written = 0;

 private:
  void Work() override;

  KMExportRun m_run;

 public:
  // Built with the dialog, never shown.
  KMDialogVK keyboard;
};

}  // namespace km

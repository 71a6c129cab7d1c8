/*
 * Runs deletions and exports of the image library on a worker behind a progress dialog. Each
 * constructor starts the worker as its last step, Work() passes the dialog's progress to the
 * library operation, and each destructor waits for the worker before the members it uses are
 * destroyed.
 */
#include "ui/KMDialogImageManage.h"

#include "data/KMImageStore.h"

namespace km {

namespace {

const wxPoint DialogPosition(0, 325);
const wxSize DialogSize(1024, 50);

// Centred on the screen, not on the parent; each tick counts as activity.
ProgressDialogParams StoreDialogParams() {
  ProgressDialogParams params;
  params.resetSleepTimer = true;
  params.centre = false;
  return params;
}

}  // namespace

KMDialogDeleteImages::KMDialogDeleteImages(wxWindow* parent, Deletion deletion)
    : KMProgressDialog(parent, "DelImg", DialogPosition, DialogSize, StoreDialogParams()),
      m_deletion(deletion) {
  CentreOnScreen(wxBOTH);
  // The worker may start before the subclass constructors finish, because they add no members and
  // override nothing.
  StartWorker();
}

KMDialogDeleteImages::~KMDialogDeleteImages() { WaitForWorker(); }

void KMDialogDeleteImages::Work() { m_deletion(progress); }

KMDialogClrImg::KMDialogClrImg(wxWindow* parent) : KMDialogDeleteImages(parent, &KMImageStore::DeleteAll) {}

KMDialogDelImg::KMDialogDelImg(wxWindow* parent) : KMDialogDeleteImages(parent, &KMImageStore::DeleteSelected) {}

KMDialogExpImg::KMDialogExpImg(wxWindow* parent, bool fromReviewScreen)
    : KMProgressDialog(parent, "ExpImg", DialogPosition, DialogSize, StoreDialogParams()),
      fromImageScreen(fromReviewScreen),
      m_run(KMExportSettings::Current(fromReviewScreen),
            [this](wxImage& image, wxImage& work, const KMTextStamp& stamp) {
              bool drawn = false;
              // The result is read right after this call, so it relies on the drawing having
              // finished by then.
              RunOnMainThread([&] { drawn = DrawTextStamp(image, work, stamp); });
              return drawn;
            }),
      keyboard(this, VK_MODE_ALL) {
  CentreOnScreen(wxBOTH);
  StartWorker();
}

KMDialogExpImg::~KMDialogExpImg() { WaitForWorker(); }

// A plain int set by the worker, so read it only after the run.
void KMDialogExpImg::Work() { written = m_run.Run(progress); }

}  // namespace km

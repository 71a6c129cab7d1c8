/*
 * Scans the image library on a worker behind a progress dialog that ends when the scan is done;
 * the destructor waits for the worker.
 */
#include "ui/KMDialogInit.h"

#include "data/KMImageStore.h"

namespace km {

namespace {

ProgressDialogParams InitParams() {
  ProgressDialogParams params;
  params.periodMs = 200;
  params.gaugeScale = 99;
  params.endRule = ProgressDialogParams::EndWhenDone;
  params.resetSleepTimer = false;
  params.centre = true;
  return params;
}

}  // namespace

KMDialogInit::KMDialogInit(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : KMProgressDialog(parent, "Capture", position, size, InitParams()) {
  // Consumes button events, so that none can end the dialog during the scan.
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) {});
  StartWorker();
}

KMDialogInit::~KMDialogInit() { WaitForWorker(); }

void KMDialogInit::Work() { KMImageStore::Scan(progress); }

}  // namespace km

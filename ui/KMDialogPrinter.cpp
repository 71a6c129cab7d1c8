#include "ui/KMDialogPrinter.h"

#include "KMHwIFPrint.h"

namespace km {

ProgressDialogParams KMDialogPrinter::Params() {
  ProgressDialogParams params;
  params.gaugeScale = 100;
  params.endRule = ProgressDialogParams::EndWhenDone;
  params.resetSleepTimer = true;
  params.centre = false;  // on the screen, below
  return params;
}

KMDialogPrinter::KMDialogPrinter(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : KMProgressDialog(parent, "Printer", position, size, Params()) {
  CentreOnScreen(wxBOTH);
  StartWorker();
}

KMDialogPrinter::~KMDialogPrinter() { WaitForWorker(); }

void KMDialogPrinter::Work() {
  // The save is one step: the gauge stays at 0 until the dialog ends.
  float saved = progress.load();
  KMHwIF::SavePrintImage(&saved);
  KMHwIF::Print();
}

}  // namespace km

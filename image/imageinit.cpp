// The handler table of start-up.
#include "image/imageinit.h"

#include <wx/imaggif.h>
#include <wx/imagpcx.h>
#include <wx/imagpng.h>
#include <wx/imagtga.h>
#include <wx/imagxpm.h>
#include <wx/imagbmp.h>

#include "image/ccdhandler.h"
#include "image/jpeghandler.h"
#include "image/tiffhandler.h"
#include "image/toolkithandlers.h"

namespace km {

namespace {

// A toolkit format, with the check its files pass before the toolkit's
// reader sees them.
template <typename ToolkitHandler, ToolkitFileCheck check>
wxImageHandler* Bridge() {
  // Each instantiation is a function without parameters, so a format and its check fit the table's
  // make pointer.
  return new wxToolkitImageHandler(new ToolkitHandler, check);
}

template <typename Handler>
wxImageHandler* Own() {
  // Has the same signature as Bridge, so both kinds of row fit one table.
  return new Handler;
}

// Holds a function instead of a handler, so no handler is created for a type that is already
// registered.
struct HandlerEntry {
  int type;
  wxImageHandler* (*make)();
};

}  // namespace

void InitAllImageHandlers() {
  // Row order is probing order: LoadFile with wxBITMAP_TYPE_ANY takes the first handler whose
  // CanRead succeeds.
  static const HandlerEntry table[] = {
      {wxBITMAP_TYPE_PNG, Bridge<::wxPNGHandler, CheckPngFile>},
      {wxBITMAP_TYPE_JPEG, Own<wxJPEGHandler>},
      {wxBITMAP_TYPE_TIF, Own<wxTIFFHandler>},
      {wxBITMAP_TYPE_GIF, Bridge<::wxGIFHandler, CheckGifFile>},
      {wxBITMAP_TYPE_PNM, Own<wxPNMToolkitHandler>},
      {wxBITMAP_TYPE_PCX, Own<wxPCXToolkitHandler>},
      {wxBITMAP_TYPE_ICO, Bridge<::wxICOHandler, CheckIcoFile>},
      {wxBITMAP_TYPE_CUR, Bridge<::wxCURHandler, CheckIcoFile>},
      {wxBITMAP_TYPE_ANI, Bridge<::wxANIHandler, CheckAniFile>},
      {wxBITMAP_TYPE_TGA, Own<wxTGAToolkitHandler>},
      {wxBITMAP_TYPE_XPM, Bridge<::wxXPMHandler, CheckXpmFile>},
      {wxBITMAP_TYPE_CCD, Own<wxCCDHandler>},
  };
  for (const HandlerEntry& entry : table) {
    // The row's type must equal the new handler's GetType: this test uses the former, while
    // AddHandler uses the latter and deletes a duplicate.
    if (!wxImage::FindHandlerByType(entry.type)) wxImage::AddHandler(entry.make());
  }
}

}  // namespace km

// Shared set-up of the image file fuzz targets: the toolkit started once
// with every handler registered, its log kept quiet, its assertions made
// crashes (no input may reach one), and a check that an image a handler
// accepted survives being written and read again.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "image/image.h"
#include "image/imagehandler.h"
#include "image/imageinit.h"

namespace km {
namespace fuzz {

// Formats every message (so that the texts' arguments are exercised) and
// drops it.
class QuietLog : public wxLog {
 protected:
  void DoLogRecord(wxLogLevel, const wxString& message, const wxLogRecordInfo&) override {
    volatile size_t length = message.length();
    (void)length;
  }
};

inline void AbortOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
  fprintf(stderr, "toolkit assertion at %s(%d) in %s: %s %s\n", static_cast<const char*>(file.utf8_str()),
          line, static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
          static_cast<const char*>(msg.utf8_str()));
  abort();
}

inline void StartToolkit() {
  static bool started = [] {
    if (!wxInitialize()) abort();
    wxSetAssertHandler(&AbortOnAssert);
    delete wxLog::SetActiveTarget(new QuietLog);
    InitAllImageHandlers();
    // The toolkit's shutdown deletes the handlers.
    atexit([] { wxUninitialize(); });
    return true;
  }();
  (void)started;
}

// Saves the image with the handler of that type and loads it again: a
// lossless format must give the same samples back.
inline void CheckRoundTrip(const wxImage& image, int type, bool lossless) {
  wxMemoryOutputStream out;
  if (!image.SaveFile(out, type)) abort();
  const size_t size = size_t(out.GetLength());
  char* bytes = static_cast<char*>(malloc(size ? size : 1));
  out.CopyTo(bytes, size);
  wxMemoryInputStream in(bytes, size);
  wxImage again;
  if (!again.LoadFile(in, type)) abort();
  if (again.GetWidth() != image.GetWidth() || again.GetHeight() != image.GetHeight()) abort();
  if (lossless && (again.GetChannels() != image.GetChannels() || again.GetBits() != image.GetBits() ||
                   memcmp(again.GetData(), image.GetData(), size_t(image.GetDataSize())) != 0)) {
    abort();
  }
  free(bytes);
}

}  // namespace fuzz
}  // namespace km

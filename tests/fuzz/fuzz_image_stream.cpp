// The load dispatch on a stream of fuzzer bytes: the probing of every
// handler in list order and the load of the one that recognises the bytes.
// Every handler gets every input: the toolkit's readers see a file only
// after its header passed the checks that bound what they allocate, and a
// toolkit assertion ends the run. GIF and XPM files are only probed, for
// faults of the toolkit's readers that no header check reaches: its GIF
// decoder writes far out of bounds on some malformed code streams, and its
// XPM reader gathers the file's strings with an overlapping strncpy once a
// string is longer than the text before it.
#include <cstddef>
#include <cstdint>

#include "FuzzImageSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  km::fuzz::StartToolkit();
  wxMemoryInputStream stream(data, size);
  km::wxImageHandler* reader = nullptr;
  for (km::wxImageHandler* handler : km::wxImage::GetHandlers()) {
    const wxFileOffset before = stream.TellI();
    const bool recognised = handler->CanRead(stream);
    if (stream.TellI() != before) abort();
    if (recognised && !reader) reader = handler;
  }
  if (reader && (reader->GetType() == wxBITMAP_TYPE_GIF || reader->GetType() == wxBITMAP_TYPE_XPM)) return 0;
  km::wxImage image;
  const bool loaded = image.LoadFile(stream, wxBITMAP_TYPE_ANY);
  if (loaded != image.IsOk() || (loaded && !reader)) abort();
  return 0;
}

// The CCD writer.
#include "image/ccdhandler.h"

#include <cstdint>
#include <cstring>

#include <wx/intl.h>
#include <wx/log.h>

namespace km {

// Registered under its own name: the toolkit has no class of that name.
wxIMPLEMENT_DYNAMIC_CLASS(wxCCDHandler, wxImageHandler);

// The extern declaration in the header gives this const array external linkage; without it the
// array would be local to this file.
const char CcdMagic[16] = "OKRA Photon-CCD";

namespace {

const char CcdProducer[] = "DM Profiler 2.0 - Vane Copr";

// Shifting the value, rather than copying its memory, makes the low byte come first on every host.
// Higher bytes that do not fit are dropped: 0x12345 in 2 bytes gives 45 23. The count must not
// pass 4, the width of the value.
void PutLE(unsigned char* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

wxCCDHandler::wxCCDHandler() {
  m_name = "CCD file";
  m_extension = "ccd";
  m_mime = "image/ccd";
  m_type = wxBITMAP_TYPE_CCD;
}

bool wxCCDHandler::LoadFile(wxImage*, wxInputStream&, bool verbose, int) {
  if (verbose) wxLogError(_("CCD: Couldn't load image - the format can only be written."));
  return false;
}

bool wxCCDHandler::SaveFile(wxImage* image, wxOutputStream& stream, bool verbose) {
  if (!image || !image->IsOk()) return false;
  const uint32_t dataSize = uint32_t(image->GetDataSize());
  // The header's fields, each written as the one piece it is in the file.
  unsigned char magic[16];
  memcpy(magic, CcdMagic, sizeof magic);
  unsigned char sizes[16];
  PutLE(sizes, dataSize, 4);
  PutLE(sizes + 4, CcdHeaderSize, 4);
  PutLE(sizes + 8, uint32_t(image->GetWidth()), 4);
  PutLE(sizes + 12, uint32_t(image->GetHeight()), 4);
  unsigned char producer[32] = {};
  // Copies the 27 characters without their zero byte; the other 5 bytes stay zero from the
  // initialiser. A longer text must still fit the 32 bytes.
  memcpy(producer, CcdProducer, sizeof CcdProducer - 1);
  unsigned char bits[2], minimum[2], maximum[2];
  PutLE(bits, uint32_t(image->GetBits()), 2);
  // A missing option reads as 0, and a negative one keeps its low bits, so -1 is stored as FF FF.
  PutLE(minimum, uint32_t(image->GetOptionInt("MinValue")), 2);
  PutLE(maximum, uint32_t(image->GetOptionInt("MaxValue")), 2);
  unsigned char flags[8] = {};
  flags[2] = static_cast<unsigned char>(image->GetOptionInt("InvertColor"));
  const unsigned char reserved[82] = {};

  // The pieces add up to CcdHeaderSize: 16 + 4 x 4 + 32 + 3 x 2 + 8 + 82 = 160. A field added or
  // widened must be taken out of the reserved bytes. The first failed write stops the chain,
  // leaving what was already written in the stream.
  const bool ok = WriteAll(stream, magic, sizeof magic) && WriteAll(stream, sizes, 4) &&
                  WriteAll(stream, sizes + 4, 4) && WriteAll(stream, sizes + 8, 4) &&
                  WriteAll(stream, sizes + 12, 4) && WriteAll(stream, producer, sizeof producer) &&
                  WriteAll(stream, bits, 2) && WriteAll(stream, minimum, 2) &&
                  WriteAll(stream, maximum, 2) && WriteAll(stream, flags, sizeof flags) &&
                  WriteAll(stream, reserved, sizeof reserved) &&
                  WriteAll(stream, image->GetData(), dataSize);
  if (!ok && verbose) wxLogError(_("CCD: Couldn't save image."));
  return ok;
}

bool wxCCDHandler::DoCanRead(wxInputStream& stream) {
  unsigned char head[16];
  // The length is tested first, so a stream shorter than 16 bytes is refused before unset bytes
  // are compared.
  return stream.Read(head, sizeof head).LastRead() == sizeof head &&
         memcmp(head, CcdMagic, sizeof head) == 0;
}

}  // namespace km

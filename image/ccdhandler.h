// CCD files: an image's raw samples behind a 160-byte header, for an
// outside analysis program. Written only; the handler recognises the format
// by its magic text but cannot read it.
#pragma once

#include "image/imagehandler.h"

namespace km {

// Header size and its magic text (15 characters and a zero byte).
constexpr int CcdHeaderSize = 160;
extern const char CcdMagic[16];

class wxCCDHandler : public wxImageHandler {
 public:
  // Name "CCD file", extension "ccd", MIME type "image/ccd", bitmap type
  // wxBITMAP_TYPE_CCD.
  wxCCDHandler();

  // Reading is not supported: false, and the image is not touched.
  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose = true,
                int index = -1) override;
  // Options "MinValue", "MaxValue" (low 16 bits) and "InvertColor" (low 8
  // bits) go into the header. False when any write fails.
  bool SaveFile(wxImage* image, wxOutputStream& stream, bool verbose = true) override;

 protected:
  bool DoCanRead(wxInputStream& stream) override;

  wxDECLARE_DYNAMIC_CLASS(wxCCDHandler);
};

}  // namespace km

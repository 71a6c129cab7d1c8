// Start-up registration of the image file handlers.
#pragma once

namespace km {

// Appends, after the BMP handler, the handlers of PNG, JPEG, TIFF, GIF,
// PNM, PCX, ICO, CUR, ANI, TGA, XPM and CCD in that order. A handler whose
// bitmap type is already registered is not added again, so later calls add
// nothing.
void InitAllImageHandlers();

}  // namespace km

// The TIFF handler over libtiff, on the toolkit's streams.
#include "image/tiffhandler.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <tiffio.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "image/imagestreams.h"

wxIMPLEMENT_DYNAMIC_CLASS(km::wxTIFFHandler, km::wxImageHandler);

namespace km {

namespace {

// The library's view of one toolkit stream. Offsets count from where the
// stream stood when the file was opened.
struct TiffStream {
  wxInputStream* in = nullptr;
  // The same stream when it can read without clearing the destination.
  ImageFileReadStream* file = nullptr;
  wxOutputStream* out = nullptr;
  wxFileOffset start = 0;
  // A write or the closing of the output failed.
  bool failed = false;
};

TiffStream* StreamOf(thandle_t handle) { return static_cast<TiffStream*>(handle); }

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t size) {
  TiffStream* s = StreamOf(handle);
  if (!s->in) return -1;
  if (size <= 0) return 0;
  if (s->file) return tmsize_t(s->file->ReadDirect(buffer, size_t(size)));
  return tmsize_t(s->in->Read(buffer, size_t(size)).LastRead());
}

tmsize_t TiffWrite(thandle_t handle, void* buffer, tmsize_t size) {
  TiffStream* s = StreamOf(handle);
  if (!s->out) return -1;
  if (size <= 0) return 0;
  const size_t written = s->out->Write(buffer, size_t(size)).LastWrite();
  if (written != size_t(size)) s->failed = true;
  return tmsize_t(written);
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  TiffStream* s = StreamOf(handle);
  wxSeekMode mode = wxFromCurrent;
  // Offsets from the current position or the end may be negative.
  wxFileOffset target = wxFileOffset(int64_t(offset));
  if (whence == SEEK_SET) {
    mode = wxFromStart;
    if (offset > UINT32_MAX) return toff_t(-1);
    target = s->start + wxFileOffset(offset);
  } else if (whence == SEEK_END) {
    mode = wxFromEnd;
  }
  wxFileOffset position;
  if (s->out && mode == wxFromStart) {
    // The library places out-of-line tag data past the end before it writes
    // the directory; streams that cannot seek past their end (memory) get
    // the gap filled with zeros.
    const wxFileOffset length = s->out->GetLength();
    if (length != wxInvalidOffset && target > length && s->out->SeekO(0, wxFromEnd) == length) {
      static const unsigned char zeros[256] = {};
      for (wxFileOffset gap = target - length; gap > 0;) {
        const size_t piece = size_t(std::min<wxFileOffset>(gap, sizeof zeros));
        if (!WriteAll(*s->out, zeros, piece)) {
          s->failed = true;
          return toff_t(-1);
        }
        gap -= wxFileOffset(piece);
      }
    }
  }
  if (s->in) {
    // A read that hit the end must not keep the stream failed.
    if (s->in->GetLastError() == wxSTREAM_EOF) s->in->Reset();
    position = s->in->SeekI(target, mode);
  } else {
    position = s->out->SeekO(target, mode);
  }
  if (position == wxInvalidOffset || position < s->start || position - s->start > UINT32_MAX) {
    return toff_t(-1);
  }
  return toff_t(position - s->start);
}

int TiffClose(thandle_t handle) {
  TiffStream* s = StreamOf(handle);
  if (!s->out) return 0;
  if (!s->out->Close()) {
    s->failed = true;
    return -1;
  }
  return 0;
}

toff_t TiffSize(thandle_t handle) {
  TiffStream* s = StreamOf(handle);
  const wxFileOffset length = s->in ? s->in->GetLength() : s->out->GetLength();
  if (length == wxInvalidOffset || length < s->start) return 0;
  return toff_t(length - s->start);
}

int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

TIFF* OpenTiff(TiffStream& s, const char* mode) {
  s.file = dynamic_cast<ImageFileReadStream*>(s.in);
  const wxFileOffset position = s.in ? s.in->TellI() : s.out->TellO();
  s.start = position == wxInvalidOffset ? 0 : position;
  return TIFFClientOpen("image", mode, &s, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                        TiffMap, TiffUnmap);
}

void TiffWarningHandler(const char* module, const char*, va_list) {
  if (module) wxLogWarning(_("tiff module: %s"), wxString::FromUTF8(module));
  wxLogWarning(_("TIFF library warning."));
}

void TiffErrorHandler(const char* module, const char*, va_list) {
  if (module) wxLogError(_("tiff module: %s"), wxString::FromUTF8(module));
  wxLogError(_("TIFF library error."));
}

// Reads the open file's first image into the image. Only layouts the image
// holds exactly are read; an uncompressed file too short for its rows is
// refused before anything is allocated for them.
bool ReadTiffImage(TIFF* tif, const TiffStream& s, wxImage& image, bool verbose) {
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, bits = 1, planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
  const bool sized = TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
                     TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const uint64_t rowBytes = uint64_t(width) * samples * (bits / 8);
  bool held = sized && width > 0 && height > 0 && width <= INT_MAX && height <= INT_MAX &&
              (samples == 1 || samples == 3) && (bits == 8 || bits == 16) && !TIFFIsTiled(tif) &&
              (samples == 1 || planar == PLANARCONFIG_CONTIG) &&
              uint64_t(TIFFScanlineSize64(tif)) == rowBytes;
  if (held && compression == COMPRESSION_NONE) {
    const uint64_t length = TiffSize(const_cast<TiffStream*>(&s));
    held = length == 0 || length >= rowBytes * height;
  }
  if (!held) {
    if (verbose) wxLogError(_("TIFF: Error loading image."));
    return false;
  }
  if (!image.Create(int(width), int(height), false, samples, bits)) {
    if (verbose) wxLogError(_("TIFF: Couldn't allocate memory."));
    return false;
  }
  // Strip by strip straight into the image: the library reads uncompressed
  // strips into the buffer it is given.
  uint32_t rowsPerStrip = height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
  const uint32_t strips = (height - 1) / rowsPerStrip + 1;
  if (TIFFNumberOfStrips(tif) < strips) {
    if (verbose) wxLogError(_("TIFF: Error loading image."));
    return false;
  }
  unsigned char* data = image.GetData();
  for (uint32_t strip = 0; strip < strips; ++strip) {
    const uint32_t first = strip * rowsPerStrip;
    const tmsize_t size = tmsize_t(std::min(rowsPerStrip, height - first) * rowBytes);
    if (TIFFReadEncodedStrip(tif, strip, data + first * rowBytes, size) != size) {
      if (verbose) wxLogError(_("TIFF: Error loading image."));
      return false;
    }
  }
  return true;
}

}  // namespace

wxTIFFHandler::wxTIFFHandler() {
  m_name = "TIFF file";
  m_extension = "tif";
  m_mime = "image/tiff";
  m_type = wxBITMAP_TYPE_TIF;
  TIFFSetWarningHandler(TiffWarningHandler);
  TIFFSetErrorHandler(TiffErrorHandler);
}

bool wxTIFFHandler::LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int) {
  TiffStream s;
  s.in = &stream;
  // Strips are read as stored, not cut into smaller ones.
  TIFF* tif = OpenTiff(s, "rc");
  if (!tif) {
    if (verbose) wxLogError(_("TIFF: Error loading image."));
    return false;
  }
  const bool ok = ReadTiffImage(tif, s, *image, verbose);
  TIFFClose(tif);
  return ok;
}

bool wxTIFFHandler::SaveFile(wxImage* image, wxOutputStream& stream, bool verbose) {
  if (!image || !image->IsOk()) return false;
  TiffStream s;
  s.out = &stream;
  TIFF* tif = OpenTiff(s, "w");
  if (!tif) {
    if (verbose) wxLogError(_("TIFF: Error saving image."));
    return false;
  }
  const uint32_t width = uint32_t(image->GetWidth());
  const uint32_t height = uint32_t(image->GetHeight());
  const uint16_t channels = uint16_t(image->GetChannels());
  const uint16_t bits = uint16_t(image->GetBits());
  const tmsize_t rowSize = tmsize_t(bits / 8) * width * channels;
  int resolutionX, resolutionY;
  ResolutionFromOptions(*image, resolutionX, resolutionY);
  uint16_t photometric = PHOTOMETRIC_RGB;
  if (channels != 3) {
    photometric = image->GetOptionInt("InvertColor") == 1 ? PHOTOMETRIC_MINISWHITE
                                                          : PHOTOMETRIC_MINISBLACK;
  }
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, double(resolutionX));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, double(resolutionY));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);

  // The image's rows are the file's one strip: the library writes them
  // straight from the image.
  const tmsize_t stripSize = rowSize * tmsize_t(height);
  bool ok = TIFFWriteEncodedStrip(tif, 0, image->GetData(), stripSize) == stripSize;
  ok = ok && TIFFFlush(tif) == 1;
  TIFFClose(tif);
  ok = ok && !s.failed;
  if (!ok && verbose) wxLogError(_("TIFF: Error saving image."));
  return ok;
}

int wxTIFFHandler::GetImageCount(wxInputStream& stream) {
  TiffStream s;
  s.in = &stream;
  TIFF* tif = OpenTiff(s, "r");
  if (!tif) return 0;
  int count = 1;
  while (TIFFReadDirectory(tif)) ++count;
  TIFFClose(tif);
  return count;
}

bool wxTIFFHandler::DoCanRead(wxInputStream& stream) {
  unsigned char head[2];
  if (stream.Read(head, 2).LastRead() != 2) return false;
  return (head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M');
}

}  // namespace km

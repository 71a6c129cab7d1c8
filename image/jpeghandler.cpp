// The JPEG handler and the memory encoder over libjpeg.
//
// A fatal library error returns through longjmp to the function that set the
// jump: those functions and the callbacks between keep no object that needs
// a destructor, and touch nothing after the jump but their arguments.
#include "image/jpeghandler.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
#include <wx/intl.h>
#include <wx/log.h>

wxIMPLEMENT_DYNAMIC_CLASS(km::wxJPEGHandler, km::wxImageHandler);

namespace km {

namespace {

// A hostile file must not make the library claim unbounded memory (large
// progressive images keep all their coefficients).
constexpr long JpegMemoryLimit = 512L * 1024 * 1024;
constexpr size_t JpegInputBufferSize = 2048;
constexpr size_t JpegOutputBufferSize = 4096;

struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
  bool verbose;
  // The compressed data ended before the image did: the library would fill
  // the rest of the rows itself.
  bool dataMissing;
};

JpegError* ErrorOf(j_common_ptr cinfo) { return reinterpret_cast<JpegError*>(cinfo->err); }

void JpegOutputMessage(j_common_ptr cinfo) {
  if (!ErrorOf(cinfo)->verbose) return;
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  wxLogWarning("%s", wxString::FromUTF8(text));
}

void JpegEmitMessage(j_common_ptr cinfo, int level) {
  jpeg_error_mgr* err = cinfo->err;
  if (level >= 0) {
    if (err->trace_level >= level) (*err->output_message)(cinfo);
    return;
  }
  if (err->msg_code == JWRN_HIT_MARKER || err->msg_code == JWRN_JPEG_EOF) {
    ErrorOf(cinfo)->dataMissing = true;
  }
  if (err->num_warnings == 0) (*err->output_message)(cinfo);
  ++err->num_warnings;
}

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  longjmp(ErrorOf(cinfo)->jump, 1);
}

jpeg_error_mgr* InitError(JpegError& error, bool verbose) {
  jpeg_std_error(&error.pub);
  error.pub.error_exit = JpegErrorExit;
  error.pub.output_message = JpegOutputMessage;
  error.pub.emit_message = JpegEmitMessage;
  error.verbose = verbose;
  error.dataMissing = false;
  return &error.pub;
}

// Source: the toolkit's input stream. When the stream has nothing more, an
// end-of-image marker stands in for the missing data.
struct JpegSource {
  jpeg_source_mgr pub;
  wxInputStream* stream;
  // The stream ran out before the library was done with it.
  bool exhausted;
  JOCTET buffer[JpegInputBufferSize];
};

JpegSource* SourceOf(j_decompress_ptr cinfo) { return reinterpret_cast<JpegSource*>(cinfo->src); }

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
  JpegSource* src = SourceOf(cinfo);
  size_t count = src->stream->Read(src->buffer, sizeof src->buffer).LastRead();
  if (count == 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    count = 2;
    src->exhausted = true;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = count;
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  JpegSource* src = SourceOf(cinfo);
  if (count <= 0) return;
  while (size_t(count) > src->pub.bytes_in_buffer) {
    count -= long(src->pub.bytes_in_buffer);
    FillInput(cinfo);
    if (src->exhausted) return;
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= size_t(count);
}

// Bytes read ahead but not used go back to the stream.
void GiveBackInput(JpegSource& src) {
  if (src.exhausted || src.pub.bytes_in_buffer == 0) return;
  src.stream->SeekI(-wxFileOffset(src.pub.bytes_in_buffer), wxFromCurrent);
  src.pub.bytes_in_buffer = 0;
}

void TermSource(j_decompress_ptr cinfo) { GiveBackInput(*SourceOf(cinfo)); }

bool DecodeJpeg(jpeg_decompress_struct* cinfo, JpegError* error, JpegSource* src,
                wxImage* image) {
  if (setjmp(error->jump)) return false;
  jpeg_create_decompress(cinfo);
  cinfo->mem->max_memory_to_use = JpegMemoryLimit;
  cinfo->src = &src->pub;
  jpeg_read_header(cinfo, TRUE);
  jpeg_start_decompress(cinfo);
  const int components = cinfo->output_components;
  // Four-component (CMYK) files have no image of ours.
  if (components != 1 && components != 3) return false;
  if (!image->Create(int(cinfo->output_width), int(cinfo->output_height), false, components, 8)) {
    return false;
  }
  const size_t stride = size_t(cinfo->output_width) * size_t(components);
  // A file whose data ends before its last row is refused rather than
  // completed with filler rows. The library decodes a whole row group when
  // its first row is asked for, so the check follows every row: the last
  // group may hold a single row.
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = image->GetData() + size_t(cinfo->output_scanline) * stride;
    jpeg_read_scanlines(cinfo, &row, 1);
    if (src->exhausted || error->dataMissing) return false;
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

// Destination: the toolkit's output stream, through a 4096-byte buffer.
struct JpegDestination {
  jpeg_destination_mgr pub;
  wxOutputStream* stream;
  JOCTET buffer[JpegOutputBufferSize];
};

JpegDestination* DestinationOf(j_compress_ptr cinfo) {
  return reinterpret_cast<JpegDestination*>(cinfo->dest);
}

void InitDestination(j_compress_ptr cinfo) {
  JpegDestination* dest = DestinationOf(cinfo);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = sizeof dest->buffer;
}

boolean EmptyOutput(j_compress_ptr cinfo) {
  JpegDestination* dest = DestinationOf(cinfo);
  if (!WriteAll(*dest->stream, dest->buffer, sizeof dest->buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
  InitDestination(cinfo);
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  JpegDestination* dest = DestinationOf(cinfo);
  if (!WriteAll(*dest->stream, dest->buffer, sizeof dest->buffer - dest->pub.free_in_buffer)) {
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
}

// What a save takes from the image's options.
struct JpegSettings {
  int quality = -1;  // -1: the library's default
  uint16_t densityX = 300, densityY = 300;
  int unit = -1;  // -1: the library's default
};

JpegSettings SettingsOf(const wxImage& image) {
  JpegSettings settings;
  if (image.HasOption("quality")) settings.quality = image.GetOptionInt("quality");
  int x, y;
  ResolutionFromOptions(image, x, y);
  settings.densityX = uint16_t(x);
  settings.densityY = uint16_t(y);
  if (image.HasOption("ResolutionUnit")) settings.unit = uint8_t(image.GetOptionInt("ResolutionUnit"));
  return settings;
}

// Rows top to bottom; 16-bit rows go through the scratch row as their high
// bytes.
bool EncodeImage(jpeg_compress_struct* cinfo, JpegError* error, JpegDestination* dest,
                 const wxImage* image, const JpegSettings* settings, unsigned char* scratch) {
  if (setjmp(error->jump)) return false;
  jpeg_create_compress(cinfo);
  cinfo->dest = &dest->pub;
  const int channels = image->GetChannels();
  cinfo->image_width = JDIMENSION(image->GetWidth());
  cinfo->image_height = JDIMENSION(image->GetHeight());
  cinfo->input_components = channels;
  cinfo->in_color_space = channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(cinfo);
  if (settings->quality >= 0) jpeg_set_quality(cinfo, settings->quality, TRUE);
  if (settings->densityX != 0 && settings->densityY != 0) {
    cinfo->X_density = settings->densityX;
    cinfo->Y_density = settings->densityY;
  }
  if (settings->unit >= 0) cinfo->density_unit = UINT8(settings->unit);
  jpeg_start_compress(cinfo, TRUE);
  const size_t samples = size_t(image->GetWidth()) * size_t(channels);
  const size_t stride = samples * size_t(image->GetBits() / 8);
  const unsigned char* data = image->GetData();
  while (cinfo->next_scanline < cinfo->image_height) {
    const unsigned char* in = data + size_t(cinfo->next_scanline) * stride;
    JSAMPROW row = const_cast<JSAMPROW>(in);
    if (image->GetBits() != 8) {
      for (size_t i = 0; i < samples; ++i) scratch[i] = in[2 * i + 1];
      row = scratch;
    }
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

// Destination: the caller's buffer. The library reports a full buffer as
// soon as its last byte is taken, before it knows whether more follow: the
// output then goes on into a spill area, and a single byte there means the
// file did not fit. Nothing is ever written past the capacity.
struct MemoryDestination {
  jpeg_destination_mgr pub;
  unsigned char* output;
  size_t capacity;
  bool spilled;
  JOCTET spill[64];
};

MemoryDestination* MemoryOf(j_compress_ptr cinfo) {
  return reinterpret_cast<MemoryDestination*>(cinfo->dest);
}

void InitMemory(j_compress_ptr cinfo) {
  MemoryDestination* dest = MemoryOf(cinfo);
  dest->pub.next_output_byte = dest->output;
  dest->pub.free_in_buffer = dest->capacity;
  dest->spilled = false;
}

boolean MemoryFull(j_compress_ptr cinfo) {
  MemoryDestination* dest = MemoryOf(cinfo);
  if (dest->spilled) ERREXIT(cinfo, JERR_BUFFER_SIZE);
  dest->spilled = true;
  dest->pub.next_output_byte = dest->spill;
  dest->pub.free_in_buffer = sizeof dest->spill;
  return TRUE;
}

void TermMemory(j_compress_ptr) {}

bool EncodeFrame(jpeg_compress_struct* cinfo, JpegError* error, MemoryDestination* dest,
                 int width, int height, const unsigned char* pixels, int quality) {
  if (setjmp(error->jump)) return false;
  jpeg_create_compress(cinfo);
  cinfo->dest = &dest->pub;
  cinfo->image_width = JDIMENSION(width);
  cinfo->image_height = JDIMENSION(height);
  cinfo->input_components = 3;
  // The library reads blue-green-red pixels itself.
  cinfo->in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  const size_t stride = size_t(width) * 3;
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(cinfo->next_scanline) * stride);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

wxJPEGHandler::wxJPEGHandler() {
  m_name = "JPEG file";
  m_extension = "jpg";
  m_mime = "image/jpeg";
  m_type = wxBITMAP_TYPE_JPEG;
}

bool wxJPEGHandler::LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int) {
  jpeg_decompress_struct cinfo;
  memset(&cinfo, 0, sizeof cinfo);
  JpegError error;
  cinfo.err = InitError(error, verbose);
  JpegSource src;
  src.pub.init_source = InitSource;
  src.pub.fill_input_buffer = FillInput;
  src.pub.skip_input_data = SkipInput;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = TermSource;
  src.pub.next_input_byte = nullptr;
  src.pub.bytes_in_buffer = 0;
  src.stream = &stream;
  src.exhausted = false;
  const bool ok = DecodeJpeg(&cinfo, &error, &src, image);
  if (!ok) {
    if (verbose) wxLogError(_("JPEG: Couldn't load - file is probably corrupted."));
    GiveBackInput(src);
  }
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

bool wxJPEGHandler::SaveFile(wxImage* image, wxOutputStream& stream, bool verbose) {
  if (!image || !image->IsOk()) return false;
  const JpegSettings settings = SettingsOf(*image);
  std::vector<unsigned char> scratch;
  if (image->GetBits() != 8) scratch.resize(size_t(image->GetWidth()) * size_t(image->GetChannels()));
  jpeg_compress_struct cinfo;
  memset(&cinfo, 0, sizeof cinfo);
  JpegError error;
  cinfo.err = InitError(error, verbose);
  JpegDestination dest;
  dest.pub.init_destination = InitDestination;
  dest.pub.empty_output_buffer = EmptyOutput;
  dest.pub.term_destination = TermDestination;
  dest.stream = &stream;
  const bool ok = EncodeImage(&cinfo, &error, &dest, image, &settings, scratch.data());
  if (!ok && verbose) wxLogError(_("JPEG: Couldn't save image."));
  jpeg_destroy_compress(&cinfo);
  return ok;
}

bool wxJPEGHandler::DoCanRead(wxInputStream& stream) {
  unsigned char head[2];
  if (stream.Read(head, 2).LastRead() != 2) return false;
  return head[0] == 0xFF && head[1] == 0xD8;
}

bool EncodeJpegToMemory(int width, int height, const unsigned char* pixels, int quality,
                        unsigned char* output, size_t capacity, size_t& length) {
  if (width <= 0 || height <= 0 || !pixels || !output || capacity == 0) return false;
  jpeg_compress_struct cinfo;
  memset(&cinfo, 0, sizeof cinfo);
  JpegError error;
  cinfo.err = InitError(error, false);
  MemoryDestination dest;
  dest.pub.init_destination = InitMemory;
  dest.pub.empty_output_buffer = MemoryFull;
  dest.pub.term_destination = TermMemory;
  dest.output = output;
  dest.capacity = capacity;
  bool ok = EncodeFrame(&cinfo, &error, &dest, width, height, pixels, quality);
  if (ok && dest.spilled) ok = dest.pub.free_in_buffer == sizeof dest.spill;
  if (ok) length = dest.spilled ? capacity : capacity - dest.pub.free_in_buffer;
  jpeg_destroy_compress(&cinfo);
  return ok;
}

}  // namespace km

// The image container: its record, creation, copy, release and accessors.
#include "image/image.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <wx/xpmdecod.h>

#include "image/toolkitbridge.h"

namespace km {

namespace {

// Buffer blocks: the samples with a margin on either side. The block is
// allocated through operator new so that its allocations can be counted.
unsigned char* AllocateSamples(int size) {
  // The result points 50 bytes into the block, so 300 sample bytes take a block of 400. It must be
  // released through FreeSamples, never directly. The bytes are not initialised, and a failed
  // allocation gives null instead of an exception.
  unsigned char* block = new (std::nothrow) unsigned char[size_t(size) + 2 * ImageBufferMargin];
  return block ? block + ImageBufferMargin : nullptr;
}

void FreeSamples(unsigned char* data) {
  // Steps back over the margin to the address that new[] returned.
  if (data) delete[] (data - ImageBufferMargin);
}

}  // namespace

// The toolkit's class registry already holds its own "wxImage".
wxClassInfo wxImage::ms_classInfo(wxT("km::wxImage"), &wxObject::ms_classInfo, nullptr,
                                  int(sizeof(wxImage)), wxImage::wxCreateObject);
wxClassInfo* wxImage::GetClassInfo() const { return &wxImage::ms_classInfo; }
wxObject* wxImage::wxCreateObject() { return new wxImage; }

wxImageRefData::wxImageRefData() = default;

// Also cleans up half-built records in CloneRefData and Create, which works because both buffers
// start as null.
wxImageRefData::~wxImageRefData() {
  FreeSamples(m_data);
  FreeAlpha();
}

void wxImageRefData::FreeAlpha() {
  if (!m_staticAlpha) free(m_alpha);
  m_alpha = nullptr;
  // Reset so that a plane attached later is not mistaken for one that belongs to its giver.
  m_staticAlpha = false;
}

wxImage::wxImage() = default;

// A constructor cannot return Create's result; the caller has to ask IsOk.
wxImage::wxImage(int width, int height, bool clear, int channels, int bits) {
  Create(width, height, clear, channels, bits);
}

wxImage::wxImage(const char* const* xpmData) {
  wxXPMDecoder decoder;
  FromToolkitImage(decoder.ReadData(xpmData), *this);
}

wxImage::~wxImage() = default;

wxObjectRefData* wxImage::CreateRefData() const { return new wxImageRefData; }

// The toolkit's AllocExclusive calls this when a shared record is about to change, and Copy calls
// it directly. The result is null for a record never filled or when a buffer cannot be allocated.
wxObjectRefData* wxImage::CloneRefData(const wxObjectRefData* data) const {
  const wxImageRefData* source = static_cast<const wxImageRefData*>(data);
  if (!source->m_ok) return nullptr;
  const int64_t size = int64_t(source->m_width) * source->m_height * source->m_channels *
                       (source->m_bits / 8);
  wxImageRefData* copy = new wxImageRefData;
  copy->m_width = source->m_width;
  copy->m_height = source->m_height;
  copy->m_channels = source->m_channels;
  copy->m_bits = source->m_bits;
  copy->m_maskRed = source->m_maskRed;
  copy->m_maskGreen = source->m_maskGreen;
  copy->m_maskBlue = source->m_maskBlue;
  copy->m_hasMask = source->m_hasMask;
  copy->m_ok = true;
  if (source->m_alpha) {
    const size_t planeSize = size_t(source->PixelCount());
    // A record can be filled and still have no pixels, and malloc(0) may return null, which would
    // look like a failure; hence at least one byte. The copy owns this plane even if the source's
    // was static, as m_staticAlpha stays false.
    copy->m_alpha = static_cast<unsigned char*>(malloc(planeSize ? planeSize : 1));
    if (!copy->m_alpha) {
      delete copy;
      return nullptr;
    }
    memcpy(copy->m_alpha, source->m_alpha, planeSize);
  }
  copy->m_data = AllocateSamples(int(size));
  if (!copy->m_data) {
    delete copy;
    return nullptr;
  }
  memcpy(copy->m_data, source->m_data, size_t(size));
  // Only the bytes in use are copied, so spare capacity is not inherited: a 921600-byte buffer
  // holding 307200 bytes is cloned with a capacity of 307200.
  copy->m_capacity = int(size);
  copy->m_palette = source->m_palette;
  copy->m_optionNames = source->m_optionNames;
  copy->m_optionValues = source->m_optionValues;
  return copy;
}

wxImageRefData* wxImage::Exclusive() {
  // A shared record that was never filled has nothing to copy: start from a
  // new one, as an image without data does.
  if (m_refData && m_refData->GetRefCount() > 1 && !Data()->m_ok) UnRef();
  // Makes a record through CreateRefData if there is none, clones a shared one, and leaves an
  // unshared one alone.
  AllocExclusive();
  return Data();
}

int64_t wxImage::SampleBytes(int width, int height, int channels, int bits) {
  const int64_t size = int64_t(width) * height * channels * (bits / 8);
  // Each factor is tested by itself because two negative ones would give a positive product. Zero
  // is accepted and gives size 0. Depth counts in whole bytes: 640 x 480 x 3 at 16 bits is
  // 1843200.
  if (width < 0 || height < 0 || channels < 0 || bits < 0 || size < 0 || size > INT_MAX) return -1;
  return size;
}

bool wxImage::Create(int width, int height, bool clear, int channels, int bits) {
  const int64_t size = SampleBytes(width, height, channels, bits);
  if (size < 0) {
    UnRef();
    return false;
  }
  wxImageRefData* data = Data();
  // Capacity counts here, not the current size: a buffer made for 640 x 480 RGB (921600 bytes)
  // serves a grey frame of 307200 and then RGB again without allocating. A shared record is never
  // reused, since the other images would see the change.
  if (data && data->GetRefCount() == 1 && data->m_capacity >= size && data->m_data) {
    // Keep the buffer and what goes with it. An alpha plane only fits the
    // pixel count it was made for.
    if (data->m_alpha && data->PixelCount() != int64_t(width) * height) data->FreeAlpha();
  } else {
    // Letting go of the old record first means the image is left without data if the allocation
    // below fails.
    UnRef();
    data = new wxImageRefData;
    data->m_data = AllocateSamples(int(size));
    if (!data->m_data) {
      delete data;
      return false;
    }
    data->m_capacity = int(size);
    // A new record starts with a reference count of one, which this image takes over.
    m_refData = data;
  }
  // Clears just the samples in use; the margins and any spare capacity keep their contents.
  if (clear) memset(data->m_data, 0, size_t(size));
  data->m_width = width;
  data->m_height = height;
  data->m_channels = channels;
  data->m_bits = bits;
  data->m_ok = true;
  return true;
}

void wxImage::Destroy() { UnRef(); }

bool wxImage::IsOk() const {
  const wxImageRefData* data = Data();
  // Create succeeds for a width or height of 0, but such an image does not count as usable and the
  // getters answer 0 or null.
  return data && data->m_ok && data->m_width != 0 && data->m_height != 0;
}

int wxImage::GetWidth() const { return IsOk() ? Data()->m_width : 0; }
int wxImage::GetHeight() const { return IsOk() ? Data()->m_height : 0; }
int wxImage::GetChannels() const { return IsOk() ? Data()->m_channels : 0; }
int wxImage::GetBits() const { return IsOk() ? Data()->m_bits : 0; }

int wxImage::GetDataSize() const {
  if (!IsOk()) return 0;
  const wxImageRefData* data = Data();
  // The cast cannot lose anything, because Create refuses sizes beyond INT_MAX.
  return int(data->PixelCount() * data->m_channels * (data->m_bits / 8));
}

unsigned char* wxImage::GetData() const { return IsOk() ? Data()->m_data : nullptr; }
unsigned char* wxImage::GetAlpha() const { return IsOk() ? Data()->m_alpha : nullptr; }

void wxImage::SetAlpha(unsigned char* alpha, bool isStatic) {
  if (!IsOk()) return;
  // Must come before the plane is replaced, so that other images sharing the record keep theirs.
  wxImageRefData* data = Exclusive();
  if (!alpha) {
    const size_t planeSize = size_t(data->PixelCount());
    alpha = static_cast<unsigned char*>(malloc(planeSize));
    if (!alpha) return;
    isStatic = false;
  }
  // Handing back the plane already held must not free it; such a call changes only who owns it.
  if (alpha != data->m_alpha) data->FreeAlpha();
  data->m_alpha = alpha;
  data->m_staticAlpha = isStatic;
}

void wxImage::SetMaskColour(unsigned char red, unsigned char green, unsigned char blue) {
  if (!IsOk()) return;
  wxImageRefData* data = Exclusive();
  data->m_maskRed = red;
  data->m_maskGreen = green;
  data->m_maskBlue = blue;
  data->m_hasMask = true;
}

void wxImage::SetMask(bool mask) {
  if (!IsOk()) return;
  // The mask colour stays stored when the mask is switched off, so switching it on again restores
  // it.
  Exclusive()->m_hasMask = mask;
}

bool wxImage::HasMask() const { return IsOk() && Data()->m_hasMask; }
unsigned char wxImage::GetMaskRed() const { return IsOk() ? Data()->m_maskRed : 0; }
unsigned char wxImage::GetMaskGreen() const { return IsOk() ? Data()->m_maskGreen : 0; }
unsigned char wxImage::GetMaskBlue() const { return IsOk() ? Data()->m_maskBlue : 0; }

void wxImage::SetPalette(const wxPalette& palette) {
  if (!IsOk()) return;
  Exclusive()->m_palette = palette;
}

const wxPalette& wxImage::GetPalette() const {
  // The reference points into the shared record and is valid only as long as that record lives.
  return IsOk() ? Data()->m_palette : wxNullPalette;
}

bool wxImage::HasPalette() const { return IsOk() && Data()->m_palette.IsOk(); }

void wxImage::SetOption(const wxString& name, const wxString& value) {
  if (!IsOk()) return;
  wxImageRefData* data = Exclusive();
  for (size_t i = 0; i < data->m_optionNames.size(); ++i) {
    if (data->m_optionNames[i].IsSameAs(name, false)) {
      // Names match without regard to case, and the latest spelling replaces the old one in the
      // same position. Names and values are paired by index, so both arrays must change together.
      data->m_optionNames[i] = name;
      data->m_optionValues[i] = value;
      return;
    }
  }
  data->m_optionNames.Add(name);
  data->m_optionValues.Add(value);
}

void wxImage::SetOption(const wxString& name, int value) {
  SetOption(name, wxString::Format("%d", value));
}

wxString wxImage::GetOption(const wxString& name) const {
  if (!IsOk()) return wxString();
  const wxImageRefData* data = Data();
  for (size_t i = 0; i < data->m_optionNames.size(); ++i) {
    if (data->m_optionNames[i].IsSameAs(name, false)) return data->m_optionValues[i];
  }
  // A missing option and one set to an empty text look the same here; HasOption tells them apart.
  return wxString();
}

int wxImage::GetOptionInt(const wxString& name) const {
  // Decimal from the start: white space, an optional sign, digits up to the
  // first other character. Values beyond int saturate.
  const wxString text = GetOption(name);
  wxString::const_iterator it = text.begin();
  while (it != text.end() && (*it == ' ' || (*it >= '\t' && *it <= '\r'))) ++it;
  bool negative = false;
  if (it != text.end() && (*it == '+' || *it == '-')) {
    negative = *it == '-';
    ++it;
  }
  int64_t value = 0;
  for (; it != text.end() && *it >= '0' && *it <= '9'; ++it) {
    value = value * 10 + (*it - '0');
    // Clamping after each digit keeps the next multiplication within 64 bits however long the text
    // is. The limit is one above INT_MAX so that "-2147483648" still gives INT_MIN; a positive
    // value is cut to INT_MAX below. "12px" gives 12, and text without leading digits gives 0.
    if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return int(value);
}

bool wxImage::HasOption(const wxString& name) const {
  if (!IsOk()) return false;
  return Data()->m_optionNames.Index(name, false) != wxNOT_FOUND;
}

const wxArrayString& wxImage::GetOptionNames() const {
  // Gives the returned reference something lasting to refer to when there is no record.
  static const wxArrayString none;
  return IsOk() ? Data()->m_optionNames : none;
}

const wxArrayString& wxImage::GetOptionValues() const {
  static const wxArrayString none;
  return IsOk() ? Data()->m_optionValues : none;
}

int wxImage::PixelIndex(int x, int y) const {
  if (!IsOk() || x < 0 || y < 0) return -1;
  const wxImageRefData* data = Data();
  if (x >= data->m_width || y >= data->m_height) return -1;
  // Counts pixels, not bytes: (5, 2) in an image 10 wide is 25. That indexes the alpha plane
  // directly, while samples need it multiplied by the bytes per pixel.
  return int(x + int64_t(y) * data->m_width);
}

wxImage wxImage::Copy() const {
  wxImage copy;
  // If the clone cannot be allocated, the result is an image without data, so callers should test
  // IsOk.
  if (IsOk()) copy.m_refData = CloneRefData(m_refData);
  return copy;
}

bool wxImage::IsRGB8() const { return IsOk() && Data()->m_channels == 3 && Data()->m_bits == 8; }

}  // namespace km

// The system's one image type: 1 channel (grey) or 3 channels (red, green,
// blue) of 8- or 16-bit samples, interleaved, 16-bit samples little-endian.
// Copies share their data by reference count and copy it only when one of
// them is about to change it. The sample buffer is kept and reused while it
// is large enough, so a grab loop that re-creates its frame image for every
// frame allocates once.
//
// The class keeps the names of the toolkit's image class, inside namespace
// km; the toolkit's own class is written ::wxImage and only the bridge in
// image/toolkitbridge.h deals with it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <wx/arrstr.h>
#include <wx/gdicmn.h>
#include <wx/object.h>
#include <wx/palette.h>
#include <wx/string.h>

class wxInputStream;
class wxOutputStream;

namespace km {

class wxImageHandler;
// The registered file handlers in the order of registration (image/imagehandler.h).
using ImageHandlerList = std::vector<wxImageHandler*>;

// Scaling quality of wxImage::Scale and wxImage::Rescale: 1 is the high
// quality path (box averaging or bicubic), every other value the normal one.
// (The toolkit's own constants of these names have other values.)
enum : int { wxIMAGE_QUALITY_NORMAL = 0, wxIMAGE_QUALITY_HIGH = 1 };

// Alpha below this counts as transparent (IsTransparent, ConvertAlphaToMask).
constexpr unsigned char ImageAlphaThreshold = 0x80;

// Bytes of margin before the first and after the last sample of a buffer.
constexpr int ImageBufferMargin = 50;

// The shared record of an image.
class wxImageRefData : public wxObjectRefData {
 public:
  wxImageRefData();
  ~wxImageRefData() override;

  wxImageRefData(const wxImageRefData&) = delete;
  wxImageRefData& operator=(const wxImageRefData&) = delete;

  // Pixels of the image (width x height).
  int64_t PixelCount() const { return int64_t(m_width) * m_height; }
  // Frees the alpha plane unless it belongs to its giver.
  void FreeAlpha();

  int m_width = 0;
  int m_height = 0;
  int m_channels = 3;
  int m_bits = 8;
  // First sample byte, ImageBufferMargin bytes into the buffer block.
  unsigned char* m_data = nullptr;
  bool m_hasMask = false;
  unsigned char m_maskRed = 0;
  unsigned char m_maskGreen = 0;
  unsigned char m_maskBlue = 0;
  // width x height bytes, row-major; allocated with malloc.
  unsigned char* m_alpha = nullptr;
  bool m_ok = false;
  // Sample bytes the buffer can hold.
  int m_capacity = 0;
  // The alpha plane belongs to its giver and is not freed with the record.
  bool m_staticAlpha = false;
  wxPalette m_palette;
  wxArrayString m_optionNames;
  wxArrayString m_optionValues;
};

// One colour of a histogram: the order in which it first appeared (from 0)
// and its number of pixels.
struct wxImageHistogramEntry {
  uint32_t index = 0;
  uint32_t value = 0;
};

// Colour histogram keyed by red x 65536 + green x 256 + blue.
class wxImageHistogram : public std::unordered_map<uint32_t, wxImageHistogramEntry> {
 public:
  static uint32_t MakeKey(unsigned char red, unsigned char green, unsigned char blue) {
    return (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
  }
  // The first colour from the start colour that is not in the histogram:
  // red counts up first, then green, then blue, each from 0 to 254. Stores it
  // through the outputs that are not null; logs "No unused colour in image."
  // and returns false when every colour is taken.
  bool FindFirstUnusedColour(unsigned char* red, unsigned char* green, unsigned char* blue,
                             unsigned char startRed = 1, unsigned char startGreen = 0,
                             unsigned char startBlue = 0) const;
};

// Cubic B-spline weight of a sample at that distance.
double BicubicWeight(double x);

class wxImage : public wxObject {
 public:
  // An image without data.
  wxImage();
  wxImage(int width, int height, bool clear = true, int channels = 3, int bits = 8);
  // Decodes an image description in the toolkit's XPM text form.
  explicit wxImage(const char* const* xpmData);
  wxImage(const wxImage& other) = default;
  wxImage& operator=(const wxImage& other) = default;
  ~wxImage() override;

  // Gives the image that size and format. The buffer (and with it the mask,
  // alpha plane, palette and options) is kept when the record is not shared
  // and can hold the samples; otherwise the image takes a new record. False,
  // and the image without data, when the size, channel count or depth is
  // negative, the sample bytes pass INT_MAX or the buffer cannot be
  // allocated.
  bool Create(int width, int height, bool clear = true, int channels = 3, int bits = 8);
  void Destroy();
  // The sample bytes Create needs for that size and format, or -1 when it
  // refuses them.
  static int64_t SampleBytes(int width, int height, int channels, int bits);

  bool IsOk() const;
  int GetWidth() const;
  int GetHeight() const;
  int GetChannels() const;
  int GetBits() const;
  // Sample bytes: width x height x channels x (bits / 8); 0 when not IsOk.
  int GetDataSize() const;
  // The samples, writable without copy before write; null when not IsOk.
  unsigned char* GetData() const;

  unsigned char* GetAlpha() const;
  bool HasAlpha() const { return GetAlpha() != nullptr; }
  // Takes the plane (allocated with malloc) of width x height bytes, or a
  // new uninitialised one for null. A static plane stays its giver's.
  void SetAlpha(unsigned char* alpha = nullptr, bool isStatic = false);

  void SetMaskColour(unsigned char red, unsigned char green, unsigned char blue);
  void SetMask(bool mask = true);
  bool HasMask() const;
  unsigned char GetMaskRed() const;
  unsigned char GetMaskGreen() const;
  unsigned char GetMaskBlue() const;

  void SetPalette(const wxPalette& palette);
  const wxPalette& GetPalette() const;
  bool HasPalette() const;

  void SetOption(const wxString& name, const wxString& value);
  void SetOption(const wxString& name, int value);
  wxString GetOption(const wxString& name) const;
  int GetOptionInt(const wxString& name) const;
  bool HasOption(const wxString& name) const;
  // The option arrays, in the order the options were first set.
  const wxArrayString& GetOptionNames() const;
  const wxArrayString& GetOptionValues() const;

  // x + y x width, or -1 outside the image or when not IsOk.
  int PixelIndex(int x, int y) const;

  // An unshared copy of the data; an image without data when not IsOk.
  wxImage Copy() const;

  // Conversions and resampling. The operations that fill a destination
  // re-create it with clear false, so a large enough unshared destination is
  // refilled without an allocation; source and destination must differ.

  // Every sample becomes its maximum minus itself, in place and without copy
  // before write: the caller holds the data alone.
  void InvertSamples();
  // Three channels of the source's depth, grey samples repeated. A source
  // that is not IsOk, or of another channel count than 1 or 3 or another
  // depth than 8 or 16, leaves the destination without data.
  void ConvertToRGB(wxImage& destination) const;
  // One channel of the source's depth: R x 0.299f + G x 0.587f + B x 0.114
  // in double precision, truncated.
  void ConvertToGrey(wxImage& destination) const;
  // This image becomes the source resized to width x height at the given
  // depth with the source's channel count. False, with this image untouched,
  // for a 2-channel source, a source that is not IsOk or not of 8 or 16
  // bits, a depth other than 8 or 16, or a size that cannot be created.
  bool ResampleBilinear(const wxImage& source, int width, int height, int bits);
  bool ResampleBilinearWide(const wxImage& source, int width, int height, int bits);
  bool ResampleNearest(const wxImage& source, int width, int height, int bits);
  bool ResampleNearestFine(const wxImage& source, int width, int height, int bits);
  // A copy of the rectangle with its alpha and mask colour; an image without
  // data when the rectangle does not lie inside the image.
  wxImage GetSubImage(const wxRect& rect) const;
  // 3-channel 8-bit images only: grey-looking copy, mask colour kept.
  wxImage ConvertToGreyscale(double red = 0.299, double green = 0.587, double blue = 0.114) const;
  // 3-channel 8-bit images only: white where the pixel equals the colour,
  // black elsewhere.
  wxImage ConvertToMono(unsigned char red, unsigned char green, unsigned char blue) const;

  // Colour operations. They work on 3-channel 8-bit images; on any other
  // image the getters answer 0 or false, the setters do nothing and the
  // operations that make an image return one without data.
  void SetRGB(int x, int y, unsigned char red, unsigned char green, unsigned char blue);
  unsigned char GetRed(int x, int y) const;
  unsigned char GetGreen(int x, int y) const;
  unsigned char GetBlue(int x, int y) const;
  // The rectangle (0, 0, 0, 0) stands for the whole image; any other must
  // lie inside it.
  void FillRect(const wxRect& rect, unsigned char red, unsigned char green, unsigned char blue);
  bool IsTransparent(int x, int y, unsigned char threshold = ImageAlphaThreshold) const;
  // Attaches an alpha plane (from the mask, which is then cleared, or fully
  // opaque) unless there is one.
  void InitAlpha();
  // Copies the image in at (x, y), clipped to this image, honouring masks
  // and carrying alpha.
  void Paste(const wxImage& image, int x, int y);
  // A canvas of that size filled with the colour (the mask colour, or an
  // unused colour that becomes the mask, when all three are -1) with this
  // image placed at the position.
  wxImage ResizeCanvas(const wxSize& size, const wxPoint& pos, int red = -1, int green = -1,
                       int blue = -1) const;
  // Whole-factor block averaging.
  wxImage ShrinkBy(int xFactor, int yFactor) const;
  // A copy of exactly that size: block averaging for whole factors, else
  // nearest neighbour; with wxIMAGE_QUALITY_HIGH box averaging when both
  // sides shrink, else bicubic.
  wxImage Scale(int width, int height, int quality = wxIMAGE_QUALITY_NORMAL) const;
  // Replaces this image by its Scale copy.
  wxImage& Rescale(int width, int height, int quality = wxIMAGE_QUALITY_NORMAL);
  wxImage ResampleBox(int width, int height) const;
  wxImage ResampleBicubic(int width, int height) const;

  // Distinct colours, counting stops once the count passes stopAfter.
  uint32_t CountColours(uint32_t stopAfter = UINT32_MAX) const;
  // Fills the histogram; returns the number of distinct colours.
  uint32_t ComputeHistogram(wxImageHistogram& histogram) const;
  bool FindFirstUnusedColour(unsigned char* red, unsigned char* green, unsigned char* blue,
                             unsigned char startRed = 1, unsigned char startGreen = 0,
                             unsigned char startBlue = 0) const;
  // The mask colour and true; without a mask the first unused colour and
  // false.
  bool GetOrFindMaskColour(unsigned char* red, unsigned char* green, unsigned char* blue) const;
  // Pixels whose counterpart in the mask image has that colour become
  // transparent (an unused colour that becomes the mask colour).
  bool SetMaskFromImage(const wxImage& mask, unsigned char red, unsigned char green,
                        unsigned char blue);
  // Pixels whose alpha is below the threshold take an unused colour that
  // becomes the mask colour; the alpha plane is dropped.
  bool ConvertAlphaToMask(unsigned char threshold = ImageAlphaThreshold);

  // Files, through the registered handlers (image/imagehandler.cpp). Types
  // are the toolkit's bitmap type numbers (wxBITMAP_TYPE_ANY probes every
  // handler in list order) and wxBITMAP_TYPE_CCD; failures are logged
  // through the toolkit's log and return false.
  bool LoadFile(const wxString& name, int type = wxBITMAP_TYPE_ANY, int index = -1);
  bool LoadFile(const wxString& name, const wxString& mimetype, int index = -1);
  bool LoadFile(wxInputStream& stream, int type = wxBITMAP_TYPE_ANY, int index = -1);
  bool LoadFile(wxInputStream& stream, const wxString& mimetype, int index = -1);
  // The lower-case extension of the name chooses the handler.
  bool SaveFile(const wxString& name) const;
  bool SaveFile(const wxString& name, int type) const;
  bool SaveFile(const wxString& name, const wxString& mimetype) const;
  bool SaveFile(wxOutputStream& stream, int type) const;
  bool SaveFile(wxOutputStream& stream, const wxString& mimetype) const;

  // The handler list. AddHandler takes ownership; a handler of a bitmap
  // type already present is deleted at once.
  static void AddHandler(wxImageHandler* handler);
  // Extension compared exactly; type -1 matches any.
  static wxImageHandler* FindHandler(const wxString& extension, int type);
  static wxImageHandler* FindHandlerByType(int type);
  // MIME type compared ignoring case.
  static wxImageHandler* FindHandlerByMime(const wxString& mimetype);
  static const ImageHandlerList& GetHandlers();
  static void CleanUpHandlers();
  // Adds the BMP handler.
  static void InitStandardHandlers();

 protected:
  wxObjectRefData* CreateRefData() const override;
  wxObjectRefData* CloneRefData(const wxObjectRefData* data) const override;

 private:
  wxImageRefData* Data() const { return static_cast<wxImageRefData*>(m_refData); }
  // Copy before write: afterwards the image holds a record of its own.
  wxImageRefData* Exclusive();
  // IsOk with 3 channels of 8 bits: the format of the colour operations.
  bool IsRGB8() const;
  // Pointer to the pixel's three samples of a 3-channel 8-bit image.
  unsigned char* Pixel(int x, int y) const {
    return Data()->m_data + (int64_t(y) * Data()->m_width + x) * 3;
  }
  // Bilinear for nearestUnit 0, else nearest neighbour with steps in 1 /
  // nearestUnit of a source pixel.
  bool ResampleFrom(const wxImage& source, int width, int height, int bits, int nearestUnit);
  // A 3-channel 8-bit result of that size, with an alpha plane when asked;
  // without data when this image is not 3-channel 8-bit or the size is not
  // positive.
  wxImage NewColourImage(int width, int height, bool withAlpha) const;
  // Carries the hot spot options into a scaled copy.
  void ScaleHotSpot(wxImage& result, int numX, int denX, int numY, int denY) const;

  wxDECLARE_DYNAMIC_CLASS(wxImage);
};

}  // namespace km

// One captured image of the image library: its name, date, time, number of
// the day and capture settings, with its record file
// "./storage/sd/data/YYYYMMDDNNN.xml".
#pragma once

#include <cstdint>
#include <list>

#include <wx/string.h>

namespace km {

class KMDayGroup;
class KMCaptureRecord;

// Every record of the library, newest day first and number descending.
using KMImageList = std::list<KMCaptureRecord*>;

class KMCaptureRecord {
 public:
  KMCaptureRecord() = default;

  // "./storage/sd/data/" and the stem "%04d%02d%02d%03d" of year, month, day
  // and number; callers append ".tif", "c.tif", ".jpg" or ".xml".
  wxString GetFileStem() const;
  // The stem alone.
  wxString GetStemName() const;
  // "./storage/sd/data/" and the stem of the files this record stands for on
  // disk: fileStem when the scan or the capture set it, else the stem of
  // year, month, day and number. A record file may name another date or
  // number than its own file name; deleting or exporting a capture goes by
  // this stem, never by the fields.
  wxString GetStoredFileStem() const;

  // Writes the record file of GetStoredFileStem whole (temporary file, then
  // rename). False, with a log line, when it cannot be written; the old file
  // then stays.
  bool SaveXml() const;
  // Reads the record file of GetStoredFileStem (by default the one named by
  // year, month, day and number) into this record; every field comes from the file, a missing key from its read
  // default. False, the record unchanged, when the file is missing or is no
  // XML document with a root element.
  bool LoadXml();

  wxString name;  // the stem followed by 'H' (high resolution) or 'S'
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint16_t number = 0;   // of the capture within its day, from 1
  int32_t exptime = 5;   // exposure level, an index into the exposure table
  int32_t filter = 0;    // filter-wheel slot at capture
  wxString sfilter;      // name of that slot at capture
  int32_t iris = 0;
  int32_t focus = 0;
  int32_t zoom = 0;
  int32_t light = 14;    // light code at capture, 14 off
  bool invert = false;   // show the image inverted
  bool ctauto = true;    // contrast limits chosen automatically
  float ctmin = 0.0f;    // contrast limits as fractions of full scale
  float ctmax = 1.0f;
  // Not stored: the day group that holds the record, the thumbnail
  // selection, the record's entry in the image list, and the stem of its
  // files on disk ("YYYYMMDDNNN"; empty: the stem of the fields).
  KMDayGroup* group = nullptr;
  uint8_t selected = 0;
  KMImageList::iterator listPosition{};
  wxString fileStem;
};

}  // namespace km

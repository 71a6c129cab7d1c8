/*
 * Turns frames, device state and the clock into files and printable texts. For a save,
 * SaveTrailerRecord collects the lens, filter and exposure values and SaveCaptureFile writes the
 * image first, then appends that record behind it. For a dark step, RecordDarkStep judges the
 * frame, adds the verdict to a running summary whatever it is, and goes on to the image and tables
 * only after a pass. Failures are logged here, and callers learn of them only where the return
 * value carries them.
 */
#include "ui/KMCaptureFiles.h"

#include <cstdio>

#include "KMCameraIF.h"
#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMLog.h"
#include "alg/FactoryProcessTest.h"
#include "data/KMImageTrailer.h"
#include "data/KMState.h"
#include "imageprocess/CorrectionTables.h"
#include "ui/KMImageProcess.h"

namespace km {

namespace {

constexpr const char* Source = "ui/KMCaptureFiles.cpp";

std::string Narrow(const wxString& text) { return std::string(text.utf8_str()); }

std::string InCorrectionFolder(const std::string& name) {
  return Narrow(CorrectionFolder()) + "/" + name;
}

bool HoldsData(const wxImage& image) { return image.IsOk() && image.GetDataSize() > 0; }

}  // namespace

// ---- Save ----

wxString ExportFolderOf(const wxString& chosen) {
  // Only one separator is cut, because SaveRawCopy puts its own "/" between folder and stem. A
  // folder of just "/" becomes empty, and the joined path still starts at the root.
  if (!chosen.empty() && (chosen.Last() == '/' || chosen.Last() == '\\')) {
    return chosen.Left(chosen.length() - 1);
  }
  return chosen;
}

const char* SaveExtension(int32_t saveType) {
  switch (saveType) {
    case 2:
      return ".jpg";
    case 3:
      return ".bmp";
    // Save type 1 lands here too, so the 8-bit copy made by SaveCaptureFile also gets ".tif".
    default:
      return ".tif";
  }
}

wxString SaveFileStem(const OsDateTime& now) {
  // Zero padding keeps every field at a fixed width, so names sorted as text are also in order of
  // time.
  return wxString::FromUTF8(FormatCLocale("%04d%02d%02d_%02d%02d%02d", int(now.year), int(now.month),
                                          int(now.day), int(now.hour), int(now.minute),
                                          int(now.second)));
}

KMCaptureRecord SaveTrailerRecord(const OsDateTime& now) {
  KMCaptureRecord record;
  record.year = uint16_t(now.year);
  record.month = uint8_t(now.month);
  record.day = uint8_t(now.day);
  record.hour = uint8_t(now.hour);
  record.minute = uint8_t(now.minute);
  record.second = uint8_t(now.second);
  record.number = 1;
  record.iris = g_iIris.load();
  record.focus = g_iFocus.load();
  record.zoom = g_iZoom.load();
  record.filter = g_iFilter.load();
  // The filter number indexes the name table, so it is checked first; outside the range the record
  // keeps its default name and the save still goes on.
  if (record.filter >= 0 && record.filter < FilterSlotCount) {
    record.sfilter = FilterSlotNames()[size_t(record.filter)];
  }
  record.exptime = g_iExposureLevel.load();
  record.ctauto = false;
  return record;
}

bool SaveCaptureFile(const wxImage& capture, wxImage& reduced, int32_t saveType,
                     const wxString& path, const KMCaptureRecord& trailer) {
  const std::string name = Narrow(path);
  if (!HoldsData(capture)) {
    WriteLog(LOG_ERROR, Source, __LINE__, "no frame to save as %s", name.c_str());
    return false;
  }
  bool saved;
  if (saveType == 1) {
    // The && keeps a failed resampling from reaching SaveFile. The target size equals the source
    // size, so only the depth changes.
    saved = reduced.ResampleBilinearWide(capture, capture.GetWidth(), capture.GetHeight(), 8) &&
            reduced.SaveFile(path);
  } else {
    saved = capture.SaveFile(path);
  }
  // Returning here keeps the trailer from being appended to a file that was not written properly.
  if (!saved) {
    WriteLog(LOG_ERROR, Source, __LINE__, "%s not saved", name.c_str());
    return false;
  }
  // A file without its trailer is not what a save promises.
  return AppendImageTrailer(trailer, name.c_str());
}

bool SaveRawCopy(const wxImage& raw, const wxString& folder, const wxString& stem) {
  // The "_raw" suffix lets the copy share its stem with a saved ".tif" in the same folder without
  // overwriting it.
  const wxString path = folder + "/" + stem + "_raw.tif";
  if (HoldsData(raw) && raw.SaveFile(path)) return true;
  WriteLog(LOG_ERROR, Source, __LINE__, "raw copy %s not saved", Narrow(path).c_str());
  return false;
}

// ---- Print ----

wxString PrintExposureText(int32_t level) {
  // The level is checked before it indexes the table. Exactly 1000 ms still prints as "1000 ms",
  // while 1500 ms prints as "1.500 s".
  const int32_t ms = IsExposureLevel(level) ? ExposureTable[level] : 0;
  if (ms > 1000) return wxString::FromUTF8(FormatCLocale("Exposure : %0.3f s", double(ms) / 1000.0));
  return wxString::FromUTF8(FormatCLocale("Exposure : %d ms", int(ms)));
}

wxString PrintDateText(const OsDateTime& now) {
  return wxString::FromUTF8(FormatCLocale("%04d/%02d/%02d %02d:%02d:%02d", int(now.year), int(now.month),
                                          int(now.day), int(now.hour), int(now.minute),
                                          int(now.second)));
}

// ---- Correction tables ----

std::string DarkSummaryEntry(int32_t level, int result, float mean, float deviation,
                             int32_t step, int32_t total) {
  // The file name carries the level and Capture Count the step, so level 3 taken as step 4 reads
  // "DarkImage_0_3.tif" with a count of 4. No separator stands between the two joined parts:
  // "fMean" follows the closing bracket directly.
  return FormatCLocale("DarkImage_%d_%d.tif\t%s(%d)", 0, int(level),
                       result == TEST_PASS ? "PASS" : "FAIL", result) +
         FormatCLocale("fMean=\t%.3f,\tfStdDev=\t%.3f,\tCapture Count=%d,\tTotal Count=%d\n",
                       double(mean), double(deviation), int(step), int(total));
}

int RecordDarkStep(const wxImage& frame, bool grabbed, int32_t level, int32_t step) {
  // Starts as a failure, so a frame that was not grabbed passes through the same summary code and
  // then leaves at the result check below.
  int result = TEST_DARK_FRAME_FAILED;
  float mean = 0, deviation = 0;
  if (grabbed) {
    result = DarkFrameCheck(frame, DarkFrameMaxStdDev);
    // The check returns only its verdict; mean and deviation come from globals, so read them
    // straight after it, before another test can replace them.
    mean = g_fTestMean.load();
    deviation = g_fTestStdDev.load();
  } else {
    WriteLog(LOG_ERROR, Source, __LINE__, "dark frame of level %d not grabbed", int(level));
  }

  const std::string summary = InCorrectionFolder(DarkSummaryFile);
  // Append mode keeps the entries of earlier steps. Trouble with the summary is logged but leaves
  // the result alone.
  if (FILE* file = fopen(summary.c_str(), "a")) {
    const std::string entry = DarkSummaryEntry(level, result, mean, deviation, step, CorrectionStepCount);
    const bool written = fputs(entry.c_str(), file) >= 0;
    // fclose stands first in the condition so that the file is closed even when fputs failed; its
    // own result matters because buffered text may only reach the disk then.
    if (fclose(file) != 0 || !written) {
      WriteLog(LOG_ERROR, Source, __LINE__, "%s not written", summary.c_str());
    }
  } else {
    WriteLog(LOG_WARNING, Source, __LINE__, "%s not opened", summary.c_str());
  }

  if (result != TEST_PASS) return result;
  const std::string image = InCorrectionFolder(FormatCLocale("DarkImage_%d_%d.tif", 0, int(level)));
  // An image that cannot be saved is only logged; the tables are still written and the step still
  // counts as passed.
  if (!frame.SaveFile(wxString::FromUTF8(image.c_str()))) {
    WriteLog(LOG_ERROR, Source, __LINE__, "%s not saved", image.c_str());
  }
  if (HoldsData(frame)) {
    // Steps count from 1 but the tables from 0: step 1 writes index 0 and step 24 writes index 23.
    WriteSdTable(frame, 0, step - 1);
    WriteOffsetTable(frame, 0, step - 1);
    WriteThresholdTable(frame, 0, step - 1);
  }
  return result;
}

bool WriteSerialCheckFile(const wxString& serial) {
  std::string bytes = Narrow(serial);
  if (bytes.size() > SerialCheckBytes) {
    // bytes[cut] is the first byte to be dropped. If a three-byte character fills indexes 14 to
    // 16, cut moves from 16 to its lead byte at 14, and 14 bytes remain.
    size_t cut = SerialCheckBytes;
    // Never half a character: back off over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    bytes.resize(cut);
  }
  if (WriteFileWhole(SerialCheckPath, bytes.data(), bytes.size())) return true;
  WriteLog(LOG_ERROR, Source, __LINE__, "%s not written", SerialCheckPath);
  return false;
}

}  // namespace km

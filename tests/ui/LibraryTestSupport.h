// What the thumbnail and export tests share: a working folder with the
// data folder and the export folder, an empty library, the settings they
// change put back afterwards, and captures with their files: the 16-bit
// capture, the colour preview JPEG and the record file.
#pragma once

#include <cstdint>
#include <string>

#include "KMTestSupport.h"
#include "data/KMImageStore.h"
#include "data/KMState.h"

namespace km {
namespace test {

struct CaptureFiles {
  int width = 80;             // of the 16-bit capture
  int height = 60;
  uint16_t sample = 0x1234;   // every sample of the capture; 0 for a ramp
  bool preview = true;        // write the preview JPEG
  int previewWidth = 71;
  int previewHeight = 50;
  uint8_t previewGrey = 128;  // the preview's colour (grey, grey, grey / 2)
};

class LibraryTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A capture of that date and number with its files, entered into the
  // library; its name is the stem plus "H" unless one is given.
  static KMCaptureRecord* AddCapture(uint16_t year, uint8_t month, uint8_t day, uint16_t number,
                                     const CaptureFiles& files = CaptureFiles(), const char* name = nullptr);
  // n captures of one day, numbered 1 to n.
  static void AddDay(uint16_t year, uint8_t month, uint8_t day, int n,
                     const CaptureFiles& files = CaptureFiles());
  // The records of ImageList, newest first.
  static std::vector<KMCaptureRecord*> Records();
  static int SelectedCount();
  static std::string ExportPath(const std::string& file);

 private:
  int32_t m_saveType = 0;
  bool m_info = false;
  wxString m_exportFolder;
};

}  // namespace test
}  // namespace km

// What the thumbnail and export tests share: the data folder and the
// export folder in the working folder, an empty library, the settings they
// change put back afterwards, and captures with their files: the 16-bit
// capture, the colour preview JPEG and the record file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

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

// For its lifetime, in the working folder of the test: the folders, an
// empty library, the export folder "./storage/usb/Corvo", no annotations,
// no zoom; afterwards the library emptied and the settings put back.
class ScopedLibrary {
 public:
  ScopedLibrary();
  ~ScopedLibrary();
  ScopedLibrary(const ScopedLibrary&) = delete;
  ScopedLibrary& operator=(const ScopedLibrary&) = delete;

 private:
  int32_t m_saveType;
  bool m_info;
  wxString m_exportFolder;
  wxString m_directory;
};

// A capture of that date and number with its files, entered into the
// library; its name is the stem plus "H" unless one is given.
KMCaptureRecord* AddCapture(uint16_t year, uint8_t month, uint8_t day, uint16_t number,
                            const CaptureFiles& files = CaptureFiles(), const char* name = nullptr);
// n captures of one day, numbered 1 to n.
void AddDay(uint16_t year, uint8_t month, uint8_t day, int n, const CaptureFiles& files = CaptureFiles());
// The records of ImageList, newest first.
std::vector<KMCaptureRecord*> Records();
int SelectedCount();
// The path of a file in the export folder.
std::string ExportPath(const std::string& file);

class LibraryTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  std::unique_ptr<ScopedLibrary> m_library;
};

}  // namespace test
}  // namespace km

/*
 * Builds a small capture library on disk and in memory for tests, and puts the shared settings
 * back afterwards. LibraryTest holds a ScopedLibrary between the set-up and tear-down of its
 * temporary folder; while it lives, AddCapture writes a capture's files and enters its record into
 * the store. Records and SelectedCount then read the global list, and ExportPath follows the
 * export folder in force.
 */
#include "ui/LibraryTestSupport.h"

#include <vector>

#include "KMCameraIF.h"
#include "KMDefine.h"
#include "KMGlobals.h"
#include "data/KMState.h"
#include "KMThread.h"
#include "image/image.h"
#include "image/imageinit.h"
#include "ui/KMShellValues.h"

namespace km {
namespace test {

// The initialisers save the settings before the body changes them.
ScopedLibrary::ScopedLibrary()
    : m_saveType(g_iSaveType.load()),
      m_info(g_bInfo.load()),
      m_exportFolder(UsbExportFolder()),
      m_directory(g_strDirectory()) {
  InitAllImageHandlers();
  EXPECT_TRUE(MakeFolderPath("./storage/sd/data", 0777));
  UsbExportFolder() = "./storage/usb/Corvo";
  EXPECT_TRUE(MakeFolderPath(UsbExportFolder(), 0777));
  KMImageStore::ClearForTesting();
  KMState::ClearAnnotations();
  g_fDigitalZoomFactor.store(0);
  g_iZoomOriginX.store(0);
  g_iZoomOriginY.store(0);
}

// Annotations and digital zoom have no saved value; they go back to empty and 0.
ScopedLibrary::~ScopedLibrary() {
  KMImageStore::ClearForTesting();
  g_iSaveType.store(m_saveType);
  g_bInfo.store(m_info);
  KMState::ClearAnnotations();
  g_fDigitalZoomFactor.store(0);
  UsbExportFolder() = m_exportFolder;
  g_strDirectory() = m_directory;
}

// The folder comes first, because ScopedLibrary creates relative paths in it.
void LibraryTest::SetUp() {
  TempDirTest::SetUp();
  m_library = std::make_unique<ScopedLibrary>();
}

// Reverse order: the library is cleaned up before its folder is torn down.
void LibraryTest::TearDown() {
  m_library.reset();
  TempDirTest::TearDown();
}

KMCaptureRecord* AddCapture(uint16_t year, uint8_t month, uint8_t day, uint16_t number,
                            const CaptureFiles& files, const char* name) {
  KMCaptureRecord record;
  record.year = year;
  record.month = month;
  record.day = day;
  record.number = number;
  record.hour = 9;
  record.minute = 7;
  record.second = 3;
  record.exptime = 11;
  // The default name and the file stem are taken from the record, so its date and number must be
  // set by now.
  record.name = name ? wxString::FromUTF8(name) : record.GetStemName() + "H";
  const wxString stem = record.GetFileStem();
  wxImage capture;
  EXPECT_TRUE(capture.Create(files.width, files.height, false, 1, 16));
  // Sample 0 selects a ramp that wraps at 16 bits: pixel 8 gets 63352, pixel 9 gets 71271 - 65536
  // = 5735.
  uint16_t* samples = reinterpret_cast<uint16_t*>(capture.GetData());
  for (int i = 0; i < files.width * files.height; ++i)
    samples[i] = files.sample ? files.sample : static_cast<uint16_t>(uint32_t(i) * 7919u);
  EXPECT_TRUE(capture.SaveFile(stem + ".tif"));
  if (files.preview) {
    wxImage preview;
    EXPECT_TRUE(preview.Create(files.previewWidth, files.previewHeight, false, 3, 8));
    unsigned char* p = preview.GetData();
    for (int i = 0; i < files.previewWidth * files.previewHeight; ++i, p += 3) {
      p[0] = files.previewGrey;
      p[1] = files.previewGrey;
      p[2] = files.previewGrey / 2;
    }
    EXPECT_TRUE(preview.SaveFile(stem + ".jpg"));
  }
  EXPECT_TRUE(record.SaveXml());
  return KMImageStore::AddCapture(record);
}

void AddDay(uint16_t year, uint8_t month, uint8_t day, int n, const CaptureFiles& files) {
  for (int number = 1; number <= n; ++number) AddCapture(year, month, day, static_cast<uint16_t>(number), files);
}

// Copies the pointers under the lock, so callers can walk the list without holding it; the records
// themselves are not copied.
std::vector<KMCaptureRecord*> Records() {
  AutoMutex lock(ImageStoreMutex());
  return std::vector<KMCaptureRecord*>(ImageList().begin(), ImageList().end());
}

int SelectedCount() {
  int count = 0;
  for (const KMCaptureRecord* record : Records()) count += record->selected ? 1 : 0;
  return count;
}

std::string ExportPath(const std::string& file) {
  return std::string(UsbExportFolder().utf8_str()) + "/" + file;
}

}  // namespace test
}  // namespace km

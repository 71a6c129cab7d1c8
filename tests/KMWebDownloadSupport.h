// What the download tests share: a 16-bit capture stored in the test's own
// folder and entered in the image library, and the information trailer
// that ends every file the cabinet hands out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "KMDefine.h"
#include "KMTestSupport.h"
#include "data/KMCaptureRecord.h"
#include "data/KMImageStore.h"
#include "data/KMImageTrailer.h"
#include "image/image.h"
#include "image/imageinit.h"

namespace km {
namespace test {

// A 64 x 40 16-bit capture of that day and number, named as given, in
// "./storage/sd/data" and in the library; the record as entered.
inline KMCaptureRecord StoreCapture(uint16_t year, uint8_t month, uint8_t day, uint16_t number,
                                    const std::string& name) {
  InitAllImageHandlers();
  MakeFolderPath("./storage/sd/data", 0777);
  wxImage image;
  EXPECT_TRUE(image.Create(64, 40, false, 1, 16));
  uint16_t* samples = reinterpret_cast<uint16_t*>(image.GetData());
  for (int i = 0; i < 64 * 40; ++i) samples[i] = static_cast<uint16_t>(i * 25);
  KMCaptureRecord record;
  record.year = year;
  record.month = month;
  record.day = day;
  record.number = number;
  record.hour = 9;
  record.minute = 7;
  record.second = 3;
  record.name = wxString::FromUTF8(name.c_str());
  record.exptime = 11;
  record.light = 5;
  record.sfilter = "EtBr";
  EXPECT_TRUE(image.SaveFile(record.GetFileStem() + ".tif"));
  EXPECT_TRUE(record.SaveXml());
  const KMCaptureRecord* added = KMImageStore::AddCapture(record);
  EXPECT_NE(added, nullptr);
  return added ? *added : record;
}

// The trailer the record's downloads end with.
inline std::string TrailerOf(const KMCaptureRecord& record) {
  const ImageTrailer trailer = MakeImageTrailer(record);
  return std::string(trailer.data(), trailer.size());
}

}  // namespace test
}  // namespace km

// The buffered file streams under the file forms of LoadFile and SaveFile.
#include <gtest/gtest.h>

#include <string>

#include "KMTestSupport.h"
#include "image/imagestreams.h"

namespace km {
namespace {

class ImageStreamsTest : public test::TempDirTest {};

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 251) & 0xFF);
  return bytes;
}

TEST_F(ImageStreamsTest, ReadsAndSeeksGiveTheFilesBytes) {
  const std::string bytes = Pattern(50000);
  ASSERT_TRUE(test::WriteFile("data.bin", bytes));
  ImageFileReadStream stream("data.bin", 4096);
  ASSERT_TRUE(stream.IsOk());
  EXPECT_EQ(stream.GetLength(), 50000);
  struct Step {
    wxFileOffset seek;  // -1: read on from where the stream stands
    size_t size;
  };
  // Small reads inside the buffer, reads across its end, reads larger than
  // the buffer (straight to the file), seeks back into and out of it.
  const Step steps[] = {{-1, 10},   {-1, 5000}, {-1, 100},   {3, 20},   {-1, 9000},
                        {40000, 8}, {39990, 30}, {-1, 20000}, {0, 4096}, {100, 1}};
  wxFileOffset position = 0;
  for (const Step& step : steps) {
    if (step.seek >= 0) {
      ASSERT_EQ(stream.SeekI(step.seek), step.seek);
      position = step.seek;
    }
    ASSERT_EQ(stream.TellI(), position);
    std::string got(step.size, '\0');
    const size_t expected = std::min(step.size, bytes.size() - size_t(position));
    ASSERT_EQ(stream.ReadDirect(&got[0], step.size), expected) << "at " << position;
    ASSERT_EQ(got.substr(0, expected), bytes.substr(size_t(position), expected));
    position += wxFileOffset(expected);
  }
  // Put-back bytes come first.
  ASSERT_EQ(stream.SeekI(7), 7);
  EXPECT_EQ(stream.Peek(), bytes[7]);
  char two[2];
  EXPECT_EQ(stream.ReadDirect(two, 2), 2u);
  EXPECT_EQ(std::string(two, 2), bytes.substr(7, 2));
  // The end: a short read, then the stream reports its end and can seek on.
  ASSERT_EQ(stream.SeekI(-3, wxFromEnd), 49997);
  std::string tail(10, '\0');
  EXPECT_EQ(stream.Read(&tail[0], 10).LastRead(), 3u);
  EXPECT_EQ(stream.GetLastError(), wxSTREAM_EOF);
  EXPECT_EQ(stream.SeekI(1), 1);
  EXPECT_EQ(stream.GetC(), uint8_t(bytes[1]));

  ImageFileReadStream missing("none.bin", 4096);
  EXPECT_FALSE(missing.IsOk());
}

TEST_F(ImageStreamsTest, WritesSeeksAndTheClosingResult) {
  const std::string bytes = Pattern(30000);
  {
    ImageFileWriteStream stream("out.bin", 4096);
    ASSERT_TRUE(stream.IsOk());
    stream.Write(bytes.data(), 8);
    stream.Write(bytes.data() + 8, 20000);  // larger than the buffer
    stream.Write(bytes.data() + 20008, 9992);
    EXPECT_EQ(stream.TellO(), 30000);
    EXPECT_EQ(stream.GetLength(), 30000);
    // Patch the start, as a TIFF writer does with its first directory.
    ASSERT_EQ(stream.SeekO(2), 2);
    stream.Write("XY", 2);
    EXPECT_TRUE(stream.Close());
    EXPECT_TRUE(stream.Close());
  }
  std::string expected = bytes;
  expected[2] = 'X';
  expected[3] = 'Y';
  EXPECT_EQ(test::ReadFile("out.bin"), expected);

  ImageFileWriteStream nowhere("missing/out.bin", 4096);
  EXPECT_FALSE(nowhere.IsOk());
  EXPECT_FALSE(nowhere.Close());
  if (test::FileExists("/dev/full")) {
    // Buffered bytes that cannot be written fail the closing.
    ImageFileWriteStream full("/dev/full", 4096);
    ASSERT_TRUE(full.IsOk());
    full.Write(bytes.data(), 100);
    EXPECT_FALSE(full.Close());
  }
}

}  // namespace
}  // namespace km

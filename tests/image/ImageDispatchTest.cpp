// The handler list, registration, and the dispatch of loads and saves by
// bitmap type, MIME type, extension and stream, with their messages.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/mstream.h>
#include <wx/wfstream.h>

#include "ImageFileSupport.h"
#include "image/imagehandler.h"

namespace km {
namespace {

using test::ImageFileTest;
using test::PatternImage;
using test::ToolkitLogCapture;

TEST_F(ImageFileTest, RegistrationOrderIsFixedAndHappensOnce) {
  struct Row {
    const char* name;
    const char* extension;
    const char* mime;
    int type;
  };
  const Row expected[] = {
      {"Windows bitmap file", "bmp", "image/x-bmp", 1},
      {"PNG file", "png", "image/png", 15},
      {"JPEG file", "jpg", "image/jpeg", 17},
      {"TIFF file", "tif", "image/tiff", 11},
      {"GIF file", "gif", "image/gif", 13},
      {"PNM file", "pnm", "image/pnm", 19},
      {"PCX file", "pcx", "image/pcx", 21},
      {"Windows icon file", "ico", "image/x-ico", 3},
      {"Windows cursor file", "cur", "image/x-cur", 5},
      {"Windows animated cursor file", "ani", "image/x-ani", 27},
      {"TGA file", "tga", "image/tga", 29},
      {"XPM file", "xpm", "image/xpm", 9},
      {"CCD file", "ccd", "image/ccd", 32},
  };
  InitAllImageHandlers();
  InitAllImageHandlers();
  const ImageHandlerList& handlers = wxImage::GetHandlers();
  ASSERT_EQ(handlers.size(), 13u);
  for (size_t i = 0; i < handlers.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(handlers[i]->GetName(), expected[i].name);
    EXPECT_EQ(handlers[i]->GetExtension(), expected[i].extension);
    EXPECT_EQ(handlers[i]->GetMimeType(), expected[i].mime);
    EXPECT_EQ(handlers[i]->GetType(), expected[i].type);
  }
  // The CCD handler's class record is registered under its own name.
  EXPECT_NE(wxClassInfo::FindClass("wxCCDHandler"), nullptr);
  EXPECT_TRUE(handlers.back()->IsKindOf(wxClassInfo::FindClass("wxCCDHandler")));
}

class CountedHandler : public wxImageHandler {
 public:
  explicit CountedHandler(bool* deleted) : m_deleted(deleted) { m_type = wxBITMAP_TYPE_TIF; }
  ~CountedHandler() override { *m_deleted = true; }

 protected:
  bool DoCanRead(wxInputStream&) override { return false; }

 private:
  bool* m_deleted;
};

TEST_F(ImageFileTest, HandlerOfATypePresentIsDeletedAtOnce) {
  wxImageHandler* const tiff = wxImage::FindHandlerByType(wxBITMAP_TYPE_TIF);
  bool deleted = false;
  wxImage::AddHandler(new CountedHandler(&deleted));
  EXPECT_TRUE(deleted);
  EXPECT_EQ(wxImage::GetHandlers().size(), 13u);
  EXPECT_EQ(wxImage::FindHandlerByType(wxBITMAP_TYPE_TIF), tiff);
}

TEST_F(ImageFileTest, LookUpsByTypeMimeAndExtension) {
  wxImageHandler* const tiff = wxImage::FindHandlerByType(wxBITMAP_TYPE_TIF);
  ASSERT_NE(tiff, nullptr);
  EXPECT_EQ(tiff->GetName(), "TIFF file");
  EXPECT_EQ(wxImage::FindHandlerByMime("IMAGE/TIFF"), tiff);
  EXPECT_EQ(wxImage::FindHandlerByMime("image/tiff"), tiff);
  EXPECT_EQ(wxImage::FindHandler("tif", -1), tiff);
  EXPECT_EQ(wxImage::FindHandler("tif", wxBITMAP_TYPE_TIF), tiff);
  EXPECT_EQ(wxImage::FindHandler("tif", wxBITMAP_TYPE_JPEG), nullptr);
  EXPECT_EQ(wxImage::FindHandler("TIF", -1), nullptr);
  EXPECT_EQ(wxImage::FindHandler("tiff", -1), nullptr);
  EXPECT_EQ(wxImage::FindHandlerByType(99), nullptr);
  EXPECT_EQ(wxImage::FindHandlerByMime("image/none"), nullptr);
}

TEST_F(ImageFileTest, SaveByFileNameChoosesTheHandlerByLowerCaseExtension) {
  const wxImage image = PatternImage(8, 4, 1, 16);
  struct Case {
    const char* name;
    bool saved;
    const char* signature;
  };
  const Case cases[] = {
      {"shot.TIF", true, "II*"},
      {"shot.Jpg", true, "\xFF\xD8\xFF"},
      {"shot.bmp", true, "BM"},
      {"shot.ccd", true, "OKRA"},
      {"shot.tiff", false, ""},
      {"shot", false, ""},
      {"shot.raw", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolkitLogCapture log;
    EXPECT_EQ(image.SaveFile(c.name), c.saved);
    if (c.saved) {
      EXPECT_EQ(test::ReadFile(c.name).compare(0, strlen(c.signature), c.signature), 0);
      EXPECT_TRUE(log.Messages().empty());
    } else {
      EXPECT_FALSE(test::FileExists(c.name));
      EXPECT_TRUE(log.Contains(std::string("Can't save image to file '") + c.name +
                               "': unknown extension."));
    }
  }
  // The saved image carries the name it was saved under.
  EXPECT_EQ(image.GetOption("FileName"), "shot.ccd");
}

TEST_F(ImageFileTest, SaveByTypeAndMime) {
  wxImage image = PatternImage(5, 3, 3, 8);
  EXPECT_TRUE(image.SaveFile("a.picture", wxBITMAP_TYPE_TIF));
  EXPECT_EQ(test::ReadFile("a.picture").substr(0, 2), "II");
  EXPECT_TRUE(image.SaveFile("b.picture", wxString("Image/JPEG")));
  EXPECT_EQ(test::ReadFile("b.picture").substr(0, 2), "\xFF\xD8");

  ToolkitLogCapture log;
  EXPECT_FALSE(image.SaveFile("c.picture", 99));
  EXPECT_TRUE(log.Contains("No image handler for type 99 defined."));
  EXPECT_FALSE(image.SaveFile("d.picture", wxString("image/none")));
  EXPECT_TRUE(log.Contains("No image handler for type image/none defined."));
  // Without a handler no file is made (nor an existing one truncated).
  EXPECT_FALSE(test::FileExists("c.picture"));
  wxMemoryOutputStream memory;
  EXPECT_FALSE(image.SaveFile(memory, 99));
  EXPECT_EQ(memory.GetLength(), 0);

  // An invalid image is not saved, without a message.
  log.Clear();
  EXPECT_FALSE(wxImage().SaveFile("e.tif"));
  EXPECT_FALSE(wxImage().SaveFile(memory, wxBITMAP_TYPE_TIF));
  EXPECT_FALSE(test::FileExists("e.tif"));
  EXPECT_TRUE(log.Messages().empty());
  // Nor into a folder that does not exist.
  EXPECT_FALSE(image.SaveFile("missing/e.tif"));
}

TEST_F(ImageFileTest, LoadByFileNameTypeMimeAndProbing) {
  const wxImage saved = PatternImage(7, 5, 1, 16);
  ASSERT_TRUE(saved.SaveFile("frame.tif"));
  ToolkitLogCapture log;
  wxImage image;
  EXPECT_TRUE(image.LoadFile("frame.tif"));
  EXPECT_TRUE(test::SameSamples(image, saved));
  image = wxImage();
  EXPECT_TRUE(image.LoadFile("frame.tif", wxBITMAP_TYPE_TIF, -1));
  EXPECT_TRUE(test::SameSamples(image, saved));
  image = wxImage();
  EXPECT_TRUE(image.LoadFile("frame.tif", wxString("image/TIFF"), -1));
  EXPECT_TRUE(test::SameSamples(image, saved));
  EXPECT_TRUE(log.Messages().empty());
}

TEST_F(ImageFileTest, ProbingTriesTheHandlersInListOrder) {
  ASSERT_TRUE(PatternImage(6, 2, 3, 8).SaveFile("probe.tif"));
  wxFileInputStream file("probe.tif");
  ASSERT_TRUE(file.IsOk());
  ASSERT_TRUE(file.SeekI(0) == 0);
  const ImageHandlerList& handlers = wxImage::GetHandlers();
  std::vector<std::string> refused;
  size_t reader = handlers.size();
  for (size_t i = 0; i < handlers.size(); ++i) {
    if (handlers[i]->CanRead(file)) {
      reader = i;
      break;
    }
    refused.push_back(std::string(handlers[i]->GetExtension().utf8_str()));
    EXPECT_EQ(file.TellI(), 0) << "CanRead moved the stream";
  }
  EXPECT_EQ(refused, (std::vector<std::string>{"bmp", "png", "jpg"}));
  ASSERT_LT(reader, handlers.size());
  EXPECT_EQ(handlers[reader]->GetType(), wxBITMAP_TYPE_TIF);
  EXPECT_EQ(file.TellI(), 0);
  wxImage image;
  EXPECT_TRUE(image.LoadFile(file));
  EXPECT_EQ(image.GetChannels(), 3);
}

TEST_F(ImageFileTest, CanReadRestoresThePositionInTheMiddleOfAStream) {
  const std::string bytes = std::string("xxxxx") + "MM" + std::string(20, '\0');
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  stream.SeekI(5);
  EXPECT_TRUE(wxImage::FindHandlerByType(wxBITMAP_TYPE_TIF)->CanRead(stream));
  EXPECT_EQ(stream.TellI(), 5);
  EXPECT_FALSE(wxImage::FindHandlerByType(wxBITMAP_TYPE_JPEG)->CanRead(stream));
  EXPECT_EQ(stream.TellI(), 5);
  // A stream too short for a signature is refused and keeps its place.
  wxMemoryInputStream tiny("M", 1);
  EXPECT_FALSE(wxImage::FindHandlerByType(wxBITMAP_TYPE_TIF)->CanRead(tiny));
  EXPECT_EQ(tiny.TellI(), 0);
  EXPECT_FALSE(wxImage::FindHandlerByType(wxBITMAP_TYPE_CCD)->CanRead(tiny));
  EXPECT_EQ(tiny.TellI(), 0);
}

TEST_F(ImageFileTest, LoadFailuresLogAndLeaveTheImageAsDocumented) {
  ASSERT_TRUE(PatternImage(4, 4, 3, 8).SaveFile("picture.bmp"));
  ASSERT_TRUE(test::WriteFile("garbage.dat", std::string(64, 'g')));
  const wxImage original = PatternImage(3, 3, 1, 8);

  struct Case {
    const char* what;
    std::string file;
    int type;
    const char* mime;
    std::string message;
    bool keepsImage;
  };
  const Case cases[] = {
      {"missing file", "none.tif", wxBITMAP_TYPE_ANY, nullptr,
       "Can't load image from file 'none.tif': file does not exist.", true},
      {"missing file by MIME", "none.tif", 0, "image/tiff",
       "Can't load image from file 'none.tif': file does not exist.", true},
      {"unknown signature", "garbage.dat", wxBITMAP_TYPE_ANY, nullptr,
       "No handler found for image type.", false},
      {"wrong type", "picture.bmp", wxBITMAP_TYPE_TIF, nullptr, "Image file is not of type 11.",
       false},
      {"wrong MIME type", "picture.bmp", 0, "image/tiff", "Image file is not of type image/tiff.",
       false},
      {"unknown type", "picture.bmp", 99, nullptr, "No image handler for type 99 defined.", false},
      {"unknown MIME type", "picture.bmp", 0, "image/none",
       "No image handler for type image/none defined.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wxImage image = original.Copy();
    ToolkitLogCapture log;
    const bool loaded = c.mime ? image.LoadFile(c.file, wxString(c.mime), -1)
                               : image.LoadFile(c.file, c.type, -1);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(log.Contains(c.message)) << "logged: " << testing::PrintToString(log.Messages());
    if (c.keepsImage) {
      EXPECT_TRUE(test::SameSamples(image, original));
    } else {
      EXPECT_FALSE(image.IsOk());
    }
  }
}

TEST_F(ImageFileTest, LoadingDoesNotTouchAnImageThatSharedTheData) {
  const wxImage saved = PatternImage(4, 3, 3, 8);
  ASSERT_TRUE(saved.SaveFile("a.tif"));
  wxImage first = PatternImage(2, 2, 1, 8);
  const wxImage second = first;
  ASSERT_TRUE(first.LoadFile("a.tif"));
  EXPECT_TRUE(test::SameSamples(first, saved));
  EXPECT_EQ(second.GetWidth(), 2);
  EXPECT_EQ(second.GetChannels(), 1);
}

TEST_F(ImageFileTest, ToolkitFormatsRoundTripThroughTheirBridges) {
  // Few colours, so that palette formats keep every pixel.
  wxImage colour(6, 4, false, 3, 8);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) colour.SetRGB(x, y, x % 2 ? 200 : 10, y % 2 ? 30 : 120, 90);
  }
  // The toolkit's GIF writer needs the colours as a palette.
  const unsigned char red[4] = {10, 200, 10, 200}, green[4] = {120, 120, 30, 30},
                      blue[4] = {90, 90, 90, 90};
  for (const char* extension : {"bmp", "png", "gif", "pnm", "pcx", "ico", "cur", "tga", "xpm"}) {
    SCOPED_TRACE(extension);
    colour.SetPalette(strcmp(extension, "gif") == 0 ? wxPalette(4, red, green, blue) : wxPalette());
    const std::string name = std::string("colour.") + extension;
    ASSERT_TRUE(colour.SaveFile(name));
    wxImage loaded;
    ASSERT_TRUE(loaded.LoadFile(name));
    EXPECT_EQ(loaded.GetWidth(), 6);
    EXPECT_EQ(loaded.GetHeight(), 4);
    // The toolkit's icon writer reduces the colours a little.
    const int tolerance = strcmp(extension, "ico") == 0 || strcmp(extension, "cur") == 0 ? 4 : 0;
    for (int i = 0; i < colour.GetDataSize() && loaded.IsOk(); ++i) {
      ASSERT_NEAR(loaded.GetData()[i], colour.GetData()[i], tolerance) << "sample " << i;
    }
    EXPECT_FALSE(test::ToolOutput("identify '" + name + "'").empty());
  }
  // Grey and 16-bit images reach the toolkit's formats as colour bytes.
  wxImage grey(2, 1, false, 1, 16);
  grey.GetData()[0] = 0x34;
  grey.GetData()[1] = 0x12;
  grey.GetData()[2] = 0xFF;
  grey.GetData()[3] = 0xAB;
  ASSERT_TRUE(grey.SaveFile("grey.png"));
  wxImage loaded;
  ASSERT_TRUE(loaded.LoadFile("grey.png"));
  EXPECT_EQ(loaded.GetChannels(), 3);
  EXPECT_EQ(loaded.GetRed(0, 0), 0x12);
  EXPECT_EQ(loaded.GetBlue(1, 0), 0xAB);
  EXPECT_EQ(test::ProbePixel("grey.png", 1, 0), "srgb(171,171,171)");
}

TEST_F(ImageFileTest, MalformedToolkitFilesAreRefused) {
  ASSERT_TRUE(PatternImage(6, 4, 3, 8).SaveFile("good.png"));
  const std::string png = test::ReadFile("good.png");
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      // A maximum value of 0 would make the toolkit's reader divide by 0.
      {"zero.pnm", std::string("P5\n2 2\n0\n") + std::string(4, 'x')},
      {"comment.pnm", std::string("P2 # no numbers follow\n")},
      // The toolkit skips the rest of the magic's line and reads the
      // maximum from the pixels.
      {"one line.pnm", std::string("P5 2 2 255 ") + std::string(4, 'x')},
      // The toolkit reads a comment as text: bytes that are no text made it
      // read the maximum from elsewhere and divide by 0.
      // A "#" that does not follow the height's separator at once is read
      // as the maximum (0).
      {"late comment.pnm", std::string("P5\n2 2\n\n#c\n255\n") + std::string(4, 'x')},
      {"glued comment.pnm", std::string("P5\n2 2#  P5\n7\n") + std::string(4, 'x')},
      {"binary comment.pnm", std::string("P5\n#\x18" "4\xcd" "14\xf6\xff\xff\n2 2\n255\n") + std::string(4, 'x')},
      {"cut.png", png.substr(0, png.size() / 2)},
      // Colour-mapped pixels without a colour map: the toolkit's reader
      // looked them up in a palette it never made.
      {"unmapped.tga", std::string("\0\0\x01\xfc\xff\x0e\0\0\0\0\0\0\x01\0\0\x11\x08\0\x0e", 19)},
      // Lines of 8 bytes for an image 10504 pixels wide: the toolkit's reader
      // read far past its line buffer.
      {"short lines.pcx", std::string("\x0a\x05\x01\x08\0\0\0\0\x07\x29\x07\0", 12) + std::string(53, '\0') +
                              std::string("\x01\x08\0", 3) + std::string(62, '\0') + std::string(64, 'x')},
      // A colour map from entry 53577: the toolkit wrote past its palette.
      {"map start.tga", std::string("\x05\x01\x01\x49\xd1\x18\x18\x18\x01\x08\xf6\x00\x10\x18\x18\x01\x08\x18\x18\x18\x01\x08\x18", 23)},
      // True colour announcing a colour map from entry 65289.
      {"true colour map.tga", std::string("\x00\x01\x02\x09\xff\x00\x10\x10\0\0\0\0\x2f\x00\xec\x10\x10\x08\x05\0\0", 21)},
      {"true colour 32 map.tga", std::string("\x00\x01\x02\0\0\x04\0\x18\0\0\0\0\xa3\0\x18\x42\x20\x2b", 18) + std::string(93, ',')},
      // One pixel wide with 65535 bytes per line: 4 GB to decode for nothing.
      {"long lines.pcx", std::string("\x0a\x05\x01\x08\0\0\0\0\0\0\x40\0", 12) + std::string(53, '\0') +
                             std::string("\x01\xff\xff", 3) + std::string(62, '\0') + std::string(64, 'x')},
      {"depth.tga", std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x07\0", 18) + std::string(8, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test::WriteFile(c.name, c.bytes));
    wxImage image = PatternImage(2, 2, 3, 8);
    ToolkitLogCapture log;
    EXPECT_FALSE(image.LoadFile(c.name));
    EXPECT_FALSE(image.IsOk());
    EXPECT_FALSE(log.Messages().empty());
  }
  ASSERT_TRUE(test::WriteFile("fine.pnm", std::string("P5\n# grey\n2 1\n# depth\n255\n") + "\x10\xF0"));
  wxImage image;
  ASSERT_TRUE(image.LoadFile("fine.pnm"));
  EXPECT_EQ(image.GetRed(1, 0), 0xF0);
  ASSERT_TRUE(PatternImage(6, 4, 3, 8).SaveFile("fine.pcx"));
  wxImage pcx;
  ASSERT_TRUE(pcx.LoadFile("fine.pcx"));
  EXPECT_EQ(pcx.GetWidth(), 6);
  // A true-colour TGA of our own writing still loads.
  ASSERT_TRUE(PatternImage(6, 4, 3, 8).SaveFile("fine.tga"));
  wxImage tga;
  ASSERT_TRUE(tga.LoadFile("fine.tga"));
  EXPECT_EQ(tga.GetWidth(), 6);
}

TEST_F(ImageFileTest, FailedWritesAreNotReportedAsSaved) {
  const wxImage frame = PatternImage(64, 48, 1, 16);
  // A card that fills up: nothing, half or all but the last byte of the
  // file fits.
  for (int type : {int(wxBITMAP_TYPE_TIF), int(wxBITMAP_TYPE_JPEG), int(wxBITMAP_TYPE_BMP), wxBITMAP_TYPE_CCD,
                   int(wxBITMAP_TYPE_PNG)}) {
    SCOPED_TRACE(type);
    test::FillingOutputStream room(SIZE_MAX);
    ASSERT_TRUE(frame.SaveFile(room, type));
    const size_t size = room.Bytes().size();
    for (size_t limit : {size_t(0), size / 2, size - 1}) {
      test::FillingOutputStream stream(limit);
      ToolkitLogCapture log;
      EXPECT_FALSE(frame.SaveFile(stream, type)) << "limit " << limit;
    }
  }
  if (test::FileExists("/dev/full")) {
    for (const char* type : {"image/tiff", "image/jpeg", "image/x-bmp", "image/ccd"}) {
      SCOPED_TRACE(type);
      ToolkitLogCapture log;
      EXPECT_FALSE(frame.SaveFile("/dev/full", wxString(type)));
    }
  }
}

// The names in the working folder, hidden ones (temporary files) too.
std::vector<std::string> FolderNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the body in a child process and returns its exit status (-1 when it
// did not exit by itself).
template <typename Body>
int InChild(Body body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ImageFileTest, SaveFileReplacesTheOldFileOnlyWhenTheNewOneIsWhole) {
  // A full capture frame; the old file is a small image of another size.
  const wxImage frame = PatternImage(2736, 1920, 1, 16);
  const wxImage old = PatternImage(16, 8, 1, 16, 7);
  ASSERT_TRUE(old.SaveFile("frame.tif"));
  const std::string oldBytes = test::ReadFile("frame.tif");

  // A save that runs out of room (a file size limit) fails, leaves the
  // old file and no temporary file.
  EXPECT_EQ(InChild([&] {
              signal(SIGXFSZ, SIG_IGN);
              const rlimit limit = {64 * 1024, 64 * 1024};
              setrlimit(RLIMIT_FSIZE, &limit);
              return frame.SaveFile("frame.tif") ? 1 : 0;
            }),
            0);
  EXPECT_EQ(test::ReadFile("frame.tif"), oldBytes);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"frame.tif"});

  // Killed in the middle of saving: the file is the old image or the new
  // one, never a short one (in place, nearly every round left 0 bytes).
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      for (;;) {
        if (write(ready[1], "s", 1) != 1) _exit(2);
        frame.SaveFile("frame.tif");
      }
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    usleep(useconds_t(2000 + round * 3000));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    wxImage loaded;
    ASSERT_TRUE(loaded.LoadFile("frame.tif"));
    EXPECT_TRUE(test::SameSamples(loaded, loaded.GetWidth() == 16 ? old : frame));
  }
}

TEST_F(ImageFileTest, SaveFileKeepsTheModeFollowsLinksAndWritesDevicesInPlace) {
  const wxImage image = PatternImage(6, 4, 3, 8);
  // A new file gets the usual mode of a new file; a replaced one keeps its.
  ASSERT_TRUE(test::WriteFile("usual", "x"));
  ASSERT_TRUE(image.SaveFile("new.tif"));
  struct stat usual, saved;
  ASSERT_EQ(stat("usual", &usual), 0);
  ASSERT_EQ(stat("new.tif", &saved), 0);
  EXPECT_EQ(saved.st_mode & 07777, usual.st_mode & 07777);
  ASSERT_EQ(chmod("new.tif", 0600), 0);
  ASSERT_TRUE(image.SaveFile("new.tif"));
  ASSERT_EQ(stat("new.tif", &saved), 0);
  EXPECT_EQ(saved.st_mode & 07777, 0600u);

  // Through a symbolic link (relative, into another folder) the link stays
  // and the file it names is replaced.
  ASSERT_EQ(mkdir("store", 0755), 0);
  ASSERT_TRUE(test::WriteFile("store/real.jpg", "old"));
  ASSERT_EQ(symlink("store/real.jpg", "link.jpg"), 0);
  ASSERT_TRUE(image.SaveFile("link.jpg"));
  struct stat link;
  ASSERT_EQ(lstat("link.jpg", &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(test::ReadFile("store/real.jpg").substr(0, 2), "\xFF\xD8");
  // A link to a file that does not exist yet makes that file.
  ASSERT_EQ(symlink("store/later.bmp", "later.bmp"), 0);
  ASSERT_TRUE(image.SaveFile("later.bmp"));
  EXPECT_EQ(test::ReadFile("store/later.bmp").substr(0, 2), "BM");
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"later.bmp", "link.jpg", "new.tif", "store", "usual"}));

  // A device is written in place, never replaced by a file.
  if (test::FileExists("/dev/full")) {
    ToolkitLogCapture log;
    EXPECT_FALSE(image.SaveFile("/dev/full", wxBITMAP_TYPE_TIF));
    struct stat device;
    ASSERT_EQ(stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
  }
}

}  // namespace
}  // namespace km

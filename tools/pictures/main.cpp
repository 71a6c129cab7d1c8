// Writes the control pictures into a folder (the runtime's "res/pie"):
//   km_pictures <folder>
// Each picture is an 8-bit RGB TIFF named after it. Exit status 1 when the
// folder cannot be made or a file cannot be written.
#include <cstdio>
#include <filesystem>

#include <wx/init.h>

#include "ControlPictures.h"
#include "image/imageinit.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  wxInitializer initializer(argc, argv);
  if (!initializer.IsOk()) {
    fprintf(stderr, "km_pictures: the toolkit cannot be initialised\n");
    return 1;
  }
  km::InitAllImageHandlers();
  const std::filesystem::path folder(argv[1]);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    fprintf(stderr, "km_pictures: cannot make %s: %s\n", argv[1], error.message().c_str());
    return 1;
  }
  for (const km::pictures::ControlPicture& picture : km::pictures::DrawControlPictures()) {
    const std::string path = (folder / (picture.name + ".tif")).string();
    if (!picture.image.SaveFile(wxString::FromUTF8(path))) {
      fprintf(stderr, "km_pictures: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

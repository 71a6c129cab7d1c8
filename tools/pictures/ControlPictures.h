// The control pictures of "./res/pie": every picture set the screens and
// the kit name, drawn from the table in ControlPictures.cpp.
#pragma once

#include <string>
#include <vector>

#include "image/image.h"

namespace km {
namespace pictures {

struct ControlPicture {
  std::string name;  // file name without ".tif"
  wxImage image;     // 3 channels of 8 bits
};

// Every picture, in a fixed order; the same pixels on every run.
std::vector<ControlPicture> DrawControlPictures();

}  // namespace pictures
}  // namespace km

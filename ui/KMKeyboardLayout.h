// The on-screen keyboard's layout file "vk.xml" in "./res/pie": three groups
// of keys ("other", "alphabet", "number") under the root element, each key
// an element "key" with its place and size in layout units, its label and
// its code. Layout units are scaled to the screen by 0.8 across and 0.875
// down (a 1280 x 800 layout fills the 1024 x 700 keyboard). No toolkit
// windows: the keyboard builds its keys from what this reads.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

namespace km {

class KMXml;

// The layout file, "%s/vk.xml" of the control-picture folder.
extern const char* const KeyboardLayoutFile;

// The two scale factors, single precision as the layout has always been
// scaled (0.8 is 0.800000011920929).
constexpr float KeyboardScaleX = 0.8f;
constexpr float KeyboardScaleY = 0.875f;
// Layout units to screen pixels, truncated toward zero (1112 gives 889
// across). A value beyond what any screen shows (a corrupt file) is held at
// KeyboardLimit pixels either way, so that no window of absurd size is made.
constexpr int KeyboardLimit = 4096;
int KeyboardScaleXOf(int units);
int KeyboardScaleYOf(int units);

// One key on the screen.
struct KeyboardKey {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  wxString label;    // "&#%d;" references decoded
  int32_t code = 0;  // a missing "value" is 0, the clear key
};

struct KeyboardLayout {
  std::vector<KeyboardKey> other;
  std::vector<KeyboardKey> alphabet;
  std::vector<KeyboardKey> number;
  size_t Count() const { return other.size() + alphabet.size() + number.size(); }
};

// The keys of a loaded document: the first element of each group name
// under the root, its "key" children in document order. A missing group
// gives no keys; a document without a root gives none at all.
KeyboardLayout ReadKeyboardLayout(const KMXml& document);
// The layout file at that path; false (no keys) when it cannot be loaded.
bool LoadKeyboardLayout(const wxString& path, KeyboardLayout& layout);

}  // namespace km

// Reads fuzzer bytes as a keyboard layout: every key lies within the bounds
// the keyboard holds geometry to, and no key is invented.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KMXml.h"
#include "ui/KMKeyboardLayout.h"

namespace {

bool Within(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  km::KMXml document;
  if (!document.ParseBytes(reinterpret_cast<const char*>(data), size)) {
    // An unreadable text gives no keys.
    if (km::ReadKeyboardLayout(document).Count() != 0) abort();
    return 0;
  }
  const km::KeyboardLayout layout = km::ReadKeyboardLayout(document);
  // Each key is one element "key" of the text.
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t elements = 0;
  for (size_t at = text.find("key"); at != std::string::npos; at = text.find("key", at + 1)) ++elements;
  if (layout.Count() > elements) abort();
  for (const auto* group : {&layout.other, &layout.alphabet, &layout.number}) {
    for (const km::KeyboardKey& key : *group) {
      if (!Within(key.x, -km::KeyboardLimit, km::KeyboardLimit) ||
          !Within(key.y, -km::KeyboardLimit, km::KeyboardLimit) ||
          !Within(key.width, 0, km::KeyboardLimit) || !Within(key.height, 0, km::KeyboardLimit))
        abort();
    }
  }
  return 0;
}

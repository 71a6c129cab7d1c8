/*
 * Reads the on-screen keyboard's keys from an XML document into three lists, already in screen
 * pixels. LoadKeyboardLayout loads the file and passes it to ReadKeyboardLayout, which calls
 * ReadGroup for each group, where places and sizes go through Scale. A missing group or root gives
 * fewer keys, not an error; false comes only from a failed load.
 */
#include "ui/KMKeyboardLayout.h"

#include <algorithm>

#include "KMXml.h"

namespace km {

const char* const KeyboardLayoutFile = "%s/vk.xml";

namespace {

int Scale(int units, float factor) {
  // As the layout was always scaled: the product in single precision.
  const float pixels = static_cast<float>(units) * factor;
  // The limit is applied before the conversion, because turning a float beyond int's range into an
  // int is undefined. 6000 units across are 4800 pixels and are held at 4096.
  const float held = std::min(std::max(pixels, float(-KeyboardLimit)), float(KeyboardLimit));
  return static_cast<int>(held);
}

void ReadGroup(KMXmlNode root, const char* name, std::vector<KeyboardKey>& keys) {
  KMXmlNode group = root.GetChild(name, false);
  if (!group.IsValid()) return;
  KMXmlNodeList entries;
  group.FindChildren("key", entries);
  keys.reserve(entries.size());
  for (const KMXmlNode& entry : entries) {
    KeyboardKey key;
    key.x = KeyboardScaleXOf(entry.GetInt("x", 0));
    key.y = KeyboardScaleYOf(entry.GetInt("y", 0));
    // A size cannot be negative; the toolkit would take -1 for "choose".
    key.width = std::max(0, KeyboardScaleXOf(entry.GetInt("width", 0)));
    key.height = std::max(0, KeyboardScaleYOf(entry.GetInt("height", 0)));
    key.label = entry.GetString("text", "");
    key.code = entry.GetInt("value", 0);
    keys.push_back(key);
  }
}

}  // namespace

int KeyboardScaleXOf(int units) { return Scale(units, KeyboardScaleX); }
int KeyboardScaleYOf(int units) { return Scale(units, KeyboardScaleY); }

KeyboardLayout ReadKeyboardLayout(const KMXml& document) {
  KeyboardLayout layout;
  KMXmlNode root = document.GetRoot();
  if (!root.IsValid()) return layout;
  ReadGroup(root, "other", layout.other);
  ReadGroup(root, "alphabet", layout.alphabet);
  ReadGroup(root, "number", layout.number);
  return layout;
}

bool LoadKeyboardLayout(const wxString& path, KeyboardLayout& layout) {
  // Emptied first, so that a failed load does not leave the keys of an earlier layout.
  layout = KeyboardLayout();
  KMXml document;
  if (!document.Load(path)) return false;
  layout = ReadKeyboardLayout(document);
  return true;
}

}  // namespace km

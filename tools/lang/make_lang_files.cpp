// Writes the language files of the program from the caption table:
//   make_lang_files <folder>
// gives <folder>/English.inf, "Traditional Chinese.inf" and
// "Simplified Chinese.inf": UTF-16LE with a byte-order mark, one line
// Key="Caption" per row, each ended by CR LF, a line feed in a caption
// written as "\n". The output depends on the table alone. A table row that
// the program's loader would not read back as written stops the build.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <wx/strconv.h>
#include <wx/string.h>

namespace {

struct Row {
  const char* key;
  const char* captions[3];
};

const Row Rows[] = {
#define KM_LANG_ROW(key, english, traditional, simplified) {#key, {english, traditional, simplified}},
#include "tools/lang/LangTable.def"
#undef KM_LANG_ROW
};

const char* const Languages[3] = {"English", "Traditional Chinese", "Simplified Chinese"};

// The loader cuts lines longer than this many UTF-16 units.
constexpr size_t MaxLineUnits = 1000;

bool Fail(const std::string& message) {
  fprintf(stderr, "make_lang_files: %s\n", message.c_str());
  return false;
}

bool CheckKey(const char* key, std::set<std::string>& seen) {
  const std::string k(key);
  for (char c : k) {
    const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!word) return Fail("key " + k + " holds a character other than letters, digits and '_'");
  }
  if (!seen.insert(k).second) return Fail("key " + k + " is in the table twice");
  return true;
}

// One file line of a caption, as UTF-16LE bytes.
bool EncodeLine(const Row& row, int language, std::string& bytes) {
  const std::string caption(row.captions[language]);
  const std::string where = std::string(row.key) + " (" + Languages[language] + ")";
  if (caption.empty()) return Fail(where + ": the caption is empty");
  std::string line = std::string(row.key) + "=\"";
  for (char c : caption) {
    if (c == '=' || c == '\\' || c == '\r') return Fail(where + ": the caption holds '=', '\\' or CR");
    if (c == '\n') {
      line += "\\n";
    } else {
      line += c;
    }
  }
  line += "\"";
  const wxString text = wxString::FromUTF8(line.data(), line.size());
  if (text.empty()) return Fail(where + ": the caption is no valid UTF-8");
  size_t length = 0;
  const wxCharBuffer utf16 = wxMBConvUTF16LE().cWC2MB(text.wc_str(), text.length(), &length);
  if (!utf16.data() || length == wxCONV_FAILED) return Fail(where + ": no UTF-16 form");
  if (length / 2 > MaxLineUnits) return Fail(where + ": the line is longer than the loader reads");
  bytes.append(utf16.data(), length);
  bytes.append("\r\0\n\0", 4);
  return true;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  FILE* file = fopen(temporary.c_str(), "wb");
  if (!file) return Fail("cannot create " + temporary);
  const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = fclose(file) == 0;
  if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
    remove(temporary.c_str());
    return Fail("cannot write " + path);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_lang_files <folder>\n");
    return 2;
  }
  std::set<std::string> keys;
  for (const Row& row : Rows) {
    if (!CheckKey(row.key, keys)) return 1;
  }
  for (int language = 0; language < 3; ++language) {
    std::string bytes("\xFF\xFE", 2);  // byte-order mark U+FEFF
    for (const Row& row : Rows) {
      if (!EncodeLine(row, language, bytes)) return 1;
    }
    if (!WriteWhole(std::string(argv[1]) + "/" + Languages[language] + ".inf", bytes)) return 1;
  }
  return 0;
}

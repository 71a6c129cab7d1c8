// The texts of the user interface in the chosen language: one table of
// Key="Value" lines read from a UTF-16LE language file in "./res/pie", looked
// up by key. A key the file lacks yields an empty text.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

namespace km {

// Folder of the language files "<name>.inf".
constexpr const char LangFolder[] = "./res/pie";

// Longest line of a language file, in UTF-16 code units; the rest of a
// longer line is dropped.
constexpr size_t LangMaxLineUnits = 1000;

struct KMLangPair {
  wxString key;
  wxString value;
};

class KMLang {
 public:
  // An empty table with an empty name; joins LangTables.
  KMLang();
  // Leaves LangTables. The program never destroys its tables.
  ~KMLang();
  KMLang(const KMLang&) = delete;
  KMLang& operator=(const KMLang&) = delete;

  // Empties the table and reads the file at the path (narrow, UTF-8) into
  // it; the name becomes the path's file-name part. False, the table left
  // empty and the name unchanged, when the file cannot be opened.
  //
  // The file is UTF-16LE whose first code unit (the byte-order mark) is
  // skipped; a 0 unit or the end of the file ends the text, an odd last byte
  // is ignored. CR and LF end lines, empty lines are skipped, and a last line
  // without a line end is ignored. A line Key="Value" gives one pair: the key
  // is everything before the first '=', the value everything after the last
  // '=' less its first and last unit (the quotes); "\n" in the value is one
  // line feed. A line without '=' is skipped. Surrogate pairs become one
  // character, a lone surrogate U+FFFD.
  bool Load(const char* path);

  // The value of the first pair whose key equals the key exactly, or "".
  wxString Lookup(const wxString& key) const;

  // One getter per key: GetBase_OK() is Lookup("Base_OK").
#define KM_LANG_ROW(key, english, traditional, simplified) wxString Get##key() const;
#include "tools/lang/LangTable.def"
#undef KM_LANG_ROW

  wxString name;  // file name of the language file, e.g. "English.inf"
  std::vector<KMLangPair> pairs;  // in the order of the file's lines
};

// Number of keys, one getter each.
constexpr int LangKeyCount = 0
#define KM_LANG_ROW(key, english, traditional, simplified) +1
#include "tools/lang/LangTable.def"
#undef KM_LANG_ROW
    ;

// Same length and the same characters: exact and case-sensitive.
bool StringEquals(const wxString& a, const wxString& b);

// Every table constructed and not destroyed, in order of construction.
std::vector<KMLang*>& LangTables();

// The table in use; set by LoadLang.
extern KMLang* g_pCurrentLang;

// Language names by g_iLang: 0 "English", 1 "Traditional Chinese",
// 2 "Simplified Chinese"; any other value "English".
const char* LangName(int lang);

// Builds the table of the current language: loads "./res/pie/<name>.inf"
// into a new table (kept for the life of the program), names it
// "<name>.inf", makes it g_pCurrentLang and sets g_iLang back from that
// name (0 for a language index outside 0 to 2).
void LoadLang();

}  // namespace km

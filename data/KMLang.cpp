/*
 * Reads a language file into a list of key and value texts and answers look-ups from it. LoadLang
 * turns g_iLang into a file name and fills a new table through Load, which joins bytes into 16-bit
 * units and feeds them to LangFileParser; the parser adds a pair for each finished entry line. The
 * generated getters search that list by their own key name. Tables enter a shared registry when
 * constructed and leave it when destroyed.
 */
#include "data/KMLang.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "KMDefine.h"
#include "KMLog.h"
#include "data/KMState.h"

namespace km {

// Null until LoadLang has run, so LoadLang must come before any getter is called through it.
KMLang* g_pCurrentLang = nullptr;

namespace {

// DecodeUnits stores whole code points in one wchar_t; with 16 bits, those above U+FFFF would be
// cut.
static_assert(sizeof(wchar_t) == 4, "the program's text holds one character per wchar_t");

constexpr char16_t UnitCR = 13;
constexpr char16_t UnitLF = 10;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-16 code units to the program's text (32-bit wchar_t): a surrogate
// pair becomes one character, a lone surrogate U+FFFD.
wxString DecodeUnits(const char16_t* units, size_t count) {
  std::wstring out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const char16_t unit = units[i];
    if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      const uint32_t cp = 0x10000u + ((static_cast<uint32_t>(unit) - 0xD800u) << 10) +
                          (static_cast<uint32_t>(units[i + 1]) - 0xDC00u);
      out += static_cast<wchar_t>(cp);
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      out += static_cast<wchar_t>(0xFFFD);
    } else {
      out += static_cast<wchar_t>(unit);
    }
  }
  return wxString(out);
}

// Turns the code units of a language file into pairs, one unit at a time.
class LangFileParser {
 public:
  explicit LangFileParser(std::vector<KMLangPair>& pairs) : m_pairs(pairs) {
    m_line.reserve(LangMaxLineUnits);
  }

  // False once a 0 unit has ended the text.
  bool Feed(char16_t unit) {
    // Comes before the test for 0, so even a first unit of 0 does not end the text.
    if (m_skipFirst) {
      m_skipFirst = false;  // the byte-order mark, whatever it is
      return true;
    }
    if (unit == 0) return false;
    if (unit == UnitCR || unit == UnitLF) {
      // After CR LF the CR has already parsed and cleared the line, so the LF finds it empty and
      // adds no second pair.
      if (!m_line.empty()) ParseLine();
      m_line.clear();
    } else if (m_line.size() < LangMaxLineUnits) {
      m_line.push_back(unit);
    }
    return true;
  }

 private:
  void ParseLine() {
    const size_t equals = m_line.find(u'=');
    if (equals == std::u16string::npos) return;  // not an entry
    std::u16string value;
    // For Base_OK="OK" this collects four units, quotes included, and the trim below leaves OK.
    // Because each further '=' restarts the value, a text cannot itself contain one.
    for (size_t i = equals + 1; i < m_line.size(); ++i) {
      const char16_t unit = m_line[i];
      if (unit == u'=') {
        value.clear();  // the value is what follows the last '='
      } else if (unit == u'\\' && i + 1 < m_line.size() && m_line[i + 1] == u'n') {
        value.push_back(UnitLF);
        ++i;
      } else {
        value.push_back(unit);
      }
    }
    KMLangPair pair;
    pair.key = DecodeUnits(m_line.data(), equals);
    // Less the opening and the closing quotation mark.
    if (value.size() >= 2) pair.value = DecodeUnits(value.data() + 1, value.size() - 2);
    m_pairs.push_back(pair);
  }

  std::vector<KMLangPair>& m_pairs;
  std::u16string m_line;
  bool m_skipFirst = true;
};

}  // namespace

KMLang::KMLang() { LangTables().push_back(this); }

KMLang::~KMLang() {
  std::vector<KMLang*>& tables = LangTables();
  tables.erase(std::remove(tables.begin(), tables.end(), this), tables.end());
}

bool KMLang::Load(const char* path) {
  // Cleared before the open, so a failed load leaves no texts of an earlier file.
  pairs.clear();
  FILE* file = fopen(path, "rb");
  if (!file) {
    KM_LOG(LOG_WARNING, "Language file %s cannot be opened", path);
    return false;
  }
  LangFileParser parser(pairs);
  unsigned char buffer[16384];
  size_t carried = 0;  // a byte of a unit that straddles two reads
  bool more = true;
  while (more) {
    const size_t got = fread(buffer + carried, 1, sizeof buffer - carried, file);
    if (got == 0) break;
    const size_t have = carried + got;
    size_t i = 0;
    for (; i + 1 < have && more; i += 2) {
      // Low byte first, whatever the byte order of the machine.
      more = parser.Feed(static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8)));
    }
    // If a read ends on an odd count, say 5 bytes, two units are fed and byte 4 moves to the
    // front, where the next read continues behind it. The rest can exceed 1 only when a 0 unit
    // stopped the text, and then the loop ends before carried is used again.
    carried = have - i;
    if (carried == 1) buffer[0] = buffer[i];  // an odd last byte stays ignored
  }
  // A read error is only logged: the pairs parsed so far stay and the load counts as done.
  if (ferror(file)) KM_LOG(LOG_WARNING, "Language file %s not read to its end", path);
  fclose(file);
  const char* slash = strrchr(path, '/');
  name = wxString::FromUTF8(slash ? slash + 1 : path);
  return true;
}

wxString KMLang::Lookup(const wxString& key) const {
  // A linear search in file order, so the first of duplicate keys wins. A missing key and an empty
  // value look the same to the caller.
  for (const KMLangPair& pair : pairs) {
    if (StringEquals(pair.key, key)) return pair.value;
  }
  return wxString();
}

// The key text is made from the same token as the getter's name, so the two cannot drift apart.
#define KM_LANG_ROW(key, english, traditional, simplified) \
  wxString KMLang::Get##key() const { return Lookup(#key); }
#include "tools/lang/LangTable.def"
#undef KM_LANG_ROW

bool StringEquals(const wxString& a, const wxString& b) {
  return a.length() == b.length() && a.compare(b) == 0;
}

std::vector<KMLang*>& LangTables() {
  // Built on first use and never freed, so tables constructed or destroyed at any time find the
  // registry alive.
  static std::vector<KMLang*>* tables = new std::vector<KMLang*>;
  return *tables;
}

const char* LangName(int lang) {
  static const char* const names[] = {"English", "Traditional Chinese", "Simplified Chinese"};
  return lang >= 0 && lang < 3 ? names[lang] : names[0];
}

void LoadLang() {
  const char* language = LangName(g_iLang.load());
  KMLang* table = new KMLang;  // lives as long as the program
  table->Load(FormatCLocale("%s/%s.inf", LangFolder, language).c_str());
  // Set even when Load failed and left the name empty, since the loop below works from it.
  table->name = wxString::FromUTF8(language) + ".inf";
  g_pCurrentLang = table;
  int lang = 0;
  // Index 0 needs no test, being the start value: a g_iLang of 7 loads English, matches neither
  // other name and is stored back as 0.
  for (int i = 1; i < 3; ++i) {
    if (StringEquals(table->name, wxString::FromUTF8(LangName(i)) + ".inf")) lang = i;
  }
  g_iLang.store(lang);
}

}  // namespace km

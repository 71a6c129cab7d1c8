#include "KMXml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tinyxml.h>

#include "KMDefine.h"
#include "KMLog.h"

namespace km {

namespace {

std::string Narrow(const wxString& text) {
  // Keys and most values are ASCII: copy those without a conversion pass.
  const wxStringCharType* wide = text.wx_str();
  const size_t length = text.length();
  std::string out;
  out.resize(length);
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<uint32_t>(wide[i]);
    if (c >= 0x80) {
      const wxScopedCharBuffer buffer = text.utf8_str();
      return std::string(buffer.data() ? buffer.data() : "", buffer.length());
    }
    out[i] = static_cast<char>(c);
  }
  return out;
}

wxString Widen(const char* text) { return wxString::FromUTF8(text ? text : ""); }

// Length of a well-formed UTF-8 sequence at p (at most end - p bytes), its
// code point in cp; 0 when the bytes there are not one.
int DecodeUtf8(const unsigned char* p, const unsigned char* end, uint32_t& cp) {
  const unsigned char c = p[0];
  int length;
  uint32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    length = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (end - p < length) return 0;
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

bool IsValidCodePoint(uint32_t cp) { return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF); }

// A canonical decimal reference "&#D;" (no leading zero, at most 7 digits)
// to a character from 128 up starts at p; its length goes to length.
bool IsKeptReference(const char* p, const char* end, size_t& length) {
  if (end - p < 4 || p[0] != '&' || p[1] != '#') return false;
  const char* q = p + 2;
  if (*q < '1' || *q > '9') return false;
  uint32_t value = 0;
  int digits = 0;
  while (q < end && *q >= '0' && *q <= '9') {
    if (++digits > 7) return false;
    value = value * 10 + static_cast<uint32_t>(*q - '0');
    ++q;
  }
  if (q >= end || *q != ';') return false;
  if (value < 128 || !IsValidCodePoint(value)) return false;
  length = static_cast<size_t>(q + 1 - p);
  return true;
}

// Escapes stored text for the file. In attribute values a reference to a
// character from 128 up is written as it stands (the reader turns it into
// that character); every other "&" becomes "&amp;", so what a setter
// stored reads back the same.
void AppendEscaped(std::string& out, const std::string& text, bool attribute) {
  const char* p = text.data();
  const char* end = p + text.size();
  char ref[16];
  while (p < end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    size_t length = 0;
    if (c == '&') {
      if (attribute && IsKeptReference(p, end, length)) {
        out.append(p, length);
        p += length;
      } else {
        out += "&amp;";
        ++p;
      }
    } else if (c == '<') {
      out += "&lt;";
      ++p;
    } else if (c == '>') {
      out += "&gt;";
      ++p;
    } else if (c == '"') {
      out += "&quot;";
      ++p;
    } else if (c == '\'') {
      out += "&apos;";
      ++p;
    } else if (c < 0x20) {
      snprintf(ref, sizeof ref, "&#x%02X;", c);
      out += ref;
      ++p;
    } else if (c >= 0x80) {
      uint32_t cp = 0;
      int n = DecodeUtf8(reinterpret_cast<const unsigned char*>(p),
                         reinterpret_cast<const unsigned char*>(end), cp);
      if (n == 0) {  // a stray byte: keep its value as the character
        cp = c;
        n = 1;
      }
      snprintf(ref, sizeof ref, "&#%u;", cp);
      out += ref;
      p += n;
    } else {
      out += static_cast<char>(c);
      ++p;
    }
  }
}

// --- Text of earlier writers, and the nesting bound ---------------------
//
// Earlier writers stored characters 128 to 255 as single bytes of their
// code page, and wrote "&" as it stands, also where an "&#" has no ";".
// TinyXML, reading such a file as UTF-8, takes a lone byte for the lead of
// a sequence and swallows what follows it (the closing quote), fails on the
// "&#" and drops any other lone "&". Both are mended in the text before
// TinyXML sees it.

// Copies text into out with every byte from 128 up that starts no UTF-8
// sequence replaced by the UTF-8 form of the character of its value. False
// (out untouched) when the text needs no change.
bool RepairLoneBytes(const std::string& text, std::string& out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  const unsigned char* copied = p;
  bool changed = false;
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    uint32_t cp = 0;
    const int n = DecodeUtf8(p, end, cp);
    if (n > 0) {
      p += n;
      continue;
    }
    if (!changed) {
      out.clear();
      out.reserve(text.size() + text.size() / 8 + 16);
      changed = true;
    }
    out.append(reinterpret_cast<const char*>(copied), static_cast<size_t>(p - copied));
    out += static_cast<char>(0xC0 | (*p >> 6));
    out += static_cast<char>(0x80 | (*p & 0x3F));
    copied = ++p;
  }
  if (changed) out.append(reinterpret_cast<const char*>(copied), static_cast<size_t>(end - copied));
  return changed;
}

// TinyXML parses elements recursively (and our printer prints them so), so
// a deep document overflows the stack. This scan walks the text the way
// TinyXML's parser does, as far as markup goes, and measures how deep the
// elements nest before TinyXML sees it. Where TinyXML is certain to fail,
// the scan stops (TinyXML stops there too); a declaration it cannot follow
// exactly makes the text unreadable. On the way, an "&" in text or in a
// quoted value that starts no entity becomes "&amp;", so that it stays.
//
// The character classes are TinyXML's: blanks by isspace, name bytes by
// isalpha/isalnum below 127 and every byte from 127 up.
class NestingScan {
 public:
  enum Result { Fits, TooDeep, Unreadable };

  explicit NestingScan(const std::string& text)
      : m_p(text.data()), m_end(text.data() + text.size()), m_copied(text.data()) {}

  Result Run() {
    const Result result = Walk();
    if (m_repaired) m_out.append(m_copied, static_cast<size_t>(m_end - m_copied));
    return result;
  }
  // The mended text, when the scan changed anything.
  bool Repaired() const { return m_repaired; }
  std::string& Output() { return m_out; }

 private:
  Result Walk() {
    while (m_p < m_end && !m_stopped) {
      if (*m_p != '<') {
        if (m_depth > 0) {
          Text('<');
        } else if (!SkipTopLevelBlanks()) {
          return Fits;  // TinyXML ends the document at top-level text
        }
        continue;
      }
      if (At("<?xml", true)) {
        if (!Declaration()) return Unreadable;
      } else if (At("<!--")) {
        Past(4, "-->");
      } else if (At("<![CDATA[")) {
        Past(9, "]]>");
      } else if (At("</")) {
        Past(2, ">");
        if (m_depth > 0) --m_depth;
      } else if (m_end - m_p > 1 && IsNameStart(m_p[1])) {
        const Result result = StartTag();
        if (result != Fits) return result;
      } else {
        Past(1, ">");  // "<!DOCTYPE", "<?pi" and other unknown markup
      }
    }
    return Fits;
  }

  static bool IsBlank(char c) {
    return isspace(static_cast<unsigned char>(c)) || c == '\n' || c == '\r';
  }
  static bool IsNameStart(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 127 || isalpha(u) || c == '_';
  }
  static bool IsNameChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 127 || isalnum(u) || c == '_' || c == '-' || c == '.' || c == ':';
  }
  // TinyXML skips these byte-order marks as blanks in UTF-8 documents.
  bool AtByteOrderMark() const {
    if (m_end - m_p < 3 || static_cast<unsigned char>(m_p[0]) != 0xEF) return false;
    const unsigned char b1 = static_cast<unsigned char>(m_p[1]), b2 = static_cast<unsigned char>(m_p[2]);
    return (b1 == 0xBB && b2 == 0xBF) || (b1 == 0xBF && (b2 == 0xBE || b2 == 0xBF));
  }

  bool At(const char* literal, bool ignoreCase = false) const {
    const char* q = m_p;
    for (; *literal; ++literal, ++q) {
      if (q >= m_end) return false;
      const bool same = ignoreCase ? tolower(static_cast<unsigned char>(*q)) ==
                                         tolower(static_cast<unsigned char>(*literal))
                                   : *q == *literal;
      if (!same) return false;
    }
    return true;
  }

  // Steps over skip bytes, then up to and including the marker (or to the
  // end of the text when it never comes).
  void Past(size_t skip, const char* marker) {
    m_p += skip;
    const size_t length = strlen(marker);
    const char* found = std::search(m_p, m_end, marker, marker + length);
    m_p = found == m_end ? m_end : found + length;
  }

  // Between top-level nodes: false at anything but blanks.
  bool SkipTopLevelBlanks() {
    if (AtByteOrderMark()) {
      m_p += 3;
      return true;
    }
    if (!IsBlank(*m_p)) return false;
    ++m_p;
    return true;
  }

  // Blanks inside markup. A byte-order mark there is a blank to TinyXML in
  // a UTF-8 document and a name byte otherwise; the scan cannot know which
  // and gives up.
  bool SkipBlanks() {
    while (m_p < m_end && IsBlank(*m_p)) ++m_p;
    if (AtByteOrderMark()) m_unsure = true;
    return !m_unsure;
  }

  // Character data up to the stop byte (not included), where TinyXML
  // resolves entities: element text and quoted attribute values.
  void Text(char stop) {
    while (m_p < m_end && *m_p != stop) {
      if (*m_p == '&' && !StartsEntity()) {
        m_out.append(m_copied, static_cast<size_t>(m_p - m_copied));
        m_out += "&amp;";
        m_repaired = true;
        m_copied = ++m_p;
      } else {
        ++m_p;
      }
    }
  }

  // At an "&": true when TinyXML reads an entity here: one of the five
  // named ones, or "&#" and digits (or "x" and hexadecimal digits) right up
  // to a ";". TinyXML fails on any other "&#" and drops any other "&".
  bool StartsEntity() const {
    static const char* const Named[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    if (m_end - m_p < 2 || m_p[1] != '#') {
      for (const char* name : Named) {
        if (At(name)) return true;
      }
      return false;
    }
    const char* q = m_p + 2;
    const bool hex = q < m_end && *q == 'x';
    if (hex) ++q;
    const char* digits = q;
    while (q < m_end && ((*q >= '0' && *q <= '9') ||
                         (hex && ((*q >= 'a' && *q <= 'f') || (*q >= 'A' && *q <= 'F'))))) {
      ++q;
    }
    return q > digits && q < m_end && *q == ';';
  }

  // Where TinyXML is certain to fail: the scan ends here.
  Result Stop() {
    m_stopped = true;
    return Fits;
  }

  Result StartTag() {
    const int depth = m_depth + 1;
    if (depth > KMXml::MaxNestingDepth) return TooDeep;
    ++m_p;
    while (m_p < m_end && IsNameChar(*m_p)) ++m_p;
    for (;;) {
      if (!SkipBlanks()) return Unreadable;
      if (m_p >= m_end) return Stop();
      if (*m_p == '/') {
        ++m_p;
        if (m_p >= m_end || *m_p != '>') return Stop();
        ++m_p;
        return Fits;  // an empty element
      }
      if (*m_p == '>') {
        ++m_p;
        m_depth = depth;
        return Fits;
      }
      if (!Attribute()) return m_unsure ? Unreadable : Stop();
    }
  }

  // name = "value", 'value' or a bare value, as TinyXML reads attributes.
  bool Attribute() {
    if (!IsNameStart(*m_p)) return false;
    while (m_p < m_end && IsNameChar(*m_p)) ++m_p;
    if (!SkipBlanks() || m_p >= m_end || *m_p != '=') return false;
    ++m_p;
    if (!SkipBlanks() || m_p >= m_end) return false;
    if (*m_p == '"' || *m_p == '\'') {
      const char quote = *m_p++;
      Text(quote);
      if (m_p >= m_end) return false;
      ++m_p;
      return true;
    }
    while (m_p < m_end && !IsBlank(*m_p) && *m_p != '/' && *m_p != '>') {
      if (*m_p == '"' || *m_p == '\'') return false;
      ++m_p;
    }
    return true;
  }

  // "<?xml" with version, encoding and standalone attributes, ended by
  // "?>" or ">". TinyXML steps over any other word without regard to
  // quotes, so a declaration holding one cannot be followed: unreadable,
  // as is a declaration cut short.
  bool Declaration() {
    m_p += 5;
    for (;;) {
      if (m_p >= m_end) return false;
      if (*m_p == '>') {
        ++m_p;
        return true;
      }
      if (!SkipBlanks() || m_p >= m_end) return false;
      if (At("version", true) || At("encoding", true) || At("standalone", true)) {
        if (!Attribute()) return false;
      } else if (At("?>")) {
        m_p += 2;
        return true;
      } else if (*m_p != '>') {
        return false;
      }
    }
  }

  const char* m_p;
  const char* const m_end;
  const char* m_copied;
  std::string m_out;
  int m_depth = 0;
  bool m_repaired = false;
  bool m_stopped = false;
  bool m_unsure = false;
};

void Indent(std::string& out, int depth) {
  for (int i = 0; i < depth; ++i) out += "    ";
}

void PrintNode(std::string& out, const TiXmlNode* node, int depth);

void PrintAttribute(std::string& out, const TiXmlAttribute* attribute) {
  const std::string& value = attribute->ValueStr();
  const char quote = value.find('"') == std::string::npos ? '"' : '\'';
  out += attribute->Name();
  out += '=';
  out += quote;
  AppendEscaped(out, value, true);
  out += quote;
}

void PrintElement(std::string& out, const TiXmlElement* element, int depth) {
  Indent(out, depth);
  out += '<';
  out += element->ValueStr();
  for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
    out += ' ';
    PrintAttribute(out, a);
  }
  const TiXmlNode* first = element->FirstChild();
  if (!first) {
    out += " />";
  } else if (first == element->LastChild() && first->ToText()) {
    out += '>';
    PrintNode(out, first, depth + 1);
    out += "</";
    out += element->ValueStr();
    out += '>';
  } else {
    out += '>';
    for (const TiXmlNode* child = first; child; child = child->NextSibling()) {
      if (!child->ToText()) out += '\n';
      PrintNode(out, child, depth + 1);
    }
    out += '\n';
    Indent(out, depth);
    out += "</";
    out += element->ValueStr();
    out += '>';
  }
}

void PrintNode(std::string& out, const TiXmlNode* node, int depth) {
  if (const TiXmlElement* element = node->ToElement()) {
    PrintElement(out, element, depth);
  } else if (const TiXmlText* text = node->ToText()) {
    if (text->CDATA()) {
      out += '\n';
      Indent(out, depth);
      out += "<![CDATA[";
      out += text->ValueStr();
      out += "]]>\n";
    } else {
      AppendEscaped(out, text->ValueStr(), false);
    }
  } else if (const TiXmlDeclaration* declaration = node->ToDeclaration()) {
    out += "<?xml ";
    if (*declaration->Version()) out += std::string("version=\"") + declaration->Version() + "\" ";
    if (*declaration->Encoding()) out += std::string("encoding=\"") + declaration->Encoding() + "\" ";
    if (*declaration->Standalone()) out += std::string("standalone=\"") + declaration->Standalone() + "\" ";
    out += "?>";
  } else if (node->ToComment()) {
    Indent(out, depth);
    out += "<!--";
    out += node->ValueStr();
    out += "-->";
  } else if (node->ToUnknown()) {
    Indent(out, depth);
    out += '<';
    out += node->ValueStr();
    out += '>';
  }
}

}  // namespace

// --- KMXmlNode -------------------------------------------------------------

wxString KMXmlNode::GetName() const { return m_element ? Widen(m_element->Value()) : wxString(); }

void KMXmlNode::SetName(const wxString& name) {
  if (m_element) m_element->SetValue(Narrow(name));
}

wxString KMXmlNode::GetText() const {
  if (!m_element) return wxString();
  const TiXmlNode* first = m_element->FirstChild();
  if (first && first->ToText()) return Widen(first->Value());
  return wxString();
}

void KMXmlNode::SetText(const wxString& text) {
  if (!m_element) return;
  for (TiXmlNode* child = m_element->FirstChild(); child; child = child->NextSibling()) {
    if (child->ToText()) {
      child->SetValue(Narrow(text));
      return;
    }
  }
  m_element->LinkEndChild(new TiXmlText(Narrow(text)));
}

void KMXmlNode::GetAttributeNames(wxArrayString& names) const {
  if (!m_element) return;
  for (const TiXmlAttribute* a = m_element->FirstAttribute(); a; a = a->Next()) names.Add(Widen(a->Name()));
}

void KMXmlNode::GetChildren(KMXmlNodeList& children) const {
  if (!m_element) return;
  for (TiXmlElement* e = m_element->FirstChildElement(); e; e = e->NextSiblingElement()) {
    children.push_back(KMXmlNode(e));
  }
}

void KMXmlNode::FindChildren(const wxString& name, KMXmlNodeList& children) const {
  if (!m_element) return;
  const std::string narrow = Narrow(name);
  for (TiXmlElement* e = m_element->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (e->ValueStr() == narrow) children.push_back(KMXmlNode(e));
  }
}

KMXmlNode KMXmlNode::GetChild(const wxString& name, bool create) {
  return GetChild(Narrow(name).c_str(), create);
}

KMXmlNode KMXmlNode::GetChild(const char* name, bool create) {
  if (!m_element) return KMXmlNode();
  TiXmlElement* found = m_element->FirstChildElement(name);
  if (found) return KMXmlNode(found);
  return create ? AddChild(name) : KMXmlNode();
}

KMXmlNode KMXmlNode::AddChild(const wxString& name) { return AddChild(Narrow(name).c_str()); }

KMXmlNode KMXmlNode::AddChild(const char* name) {
  if (!m_element) return KMXmlNode();
  TiXmlNode* added = m_element->LinkEndChild(new TiXmlElement(name));
  return KMXmlNode(added ? added->ToElement() : nullptr);
}

bool KMXmlNode::HasAttribute(const wxString& name) const { return HasAttribute(Narrow(name).c_str()); }

bool KMXmlNode::HasAttribute(const char* name) const {
  return m_element && m_element->Attribute(name) != nullptr;
}

void KMXmlNode::RemoveAttribute(const wxString& name) {
  if (m_element) m_element->RemoveAttribute(Narrow(name).c_str());
}

int KMXmlNode::GetInt(const wxString& name, int defaultValue) const {
  return GetInt(Narrow(name).c_str(), defaultValue);
}

int KMXmlNode::GetInt(const char* name, int defaultValue) const {
  const char* text = m_element ? m_element->Attribute(name) : nullptr;
  if (!text) return defaultValue;
  // atoi, without its undefined overflow
  const long long value = strtoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

float KMXmlNode::GetFloat(const wxString& name, float defaultValue) const {
  return GetFloat(Narrow(name).c_str(), defaultValue);
}

float KMXmlNode::GetFloat(const char* name, float defaultValue) const {
  const char* text = m_element ? m_element->Attribute(name) : nullptr;
  if (!text) return defaultValue;
  return static_cast<float>(ParseDoubleCLocale(text));
}

wxString KMXmlNode::GetString(const wxString& name, const wxString& defaultValue) const {
  return GetString(Narrow(name).c_str(), defaultValue);
}

wxString KMXmlNode::GetString(const char* name, const wxString& defaultValue) const {
  const char* text = m_element ? m_element->Attribute(name) : nullptr;
  if (!text) return defaultValue;
  return DecodeStoredText(text);
}

wxString KMXmlNode::GetString(const char* name, const char* defaultValue) const {
  const char* text = m_element ? m_element->Attribute(name) : nullptr;
  if (!text) return wxString::FromUTF8(defaultValue ? defaultValue : "");
  return DecodeStoredText(text);
}

bool KMXmlNode::GetBool(const wxString& name, bool defaultValue) const {
  return GetBool(Narrow(name).c_str(), defaultValue);
}

bool KMXmlNode::GetBool(const char* name, bool defaultValue) const {
  const char* text = m_element ? m_element->Attribute(name) : nullptr;
  if (!text) return defaultValue;
  return strcmp(text, "True") == 0;
}

void KMXmlNode::SetInt(const wxString& name, int value) { SetInt(Narrow(name).c_str(), value); }

void KMXmlNode::SetInt(const char* name, int value) {
  if (m_element) m_element->SetAttribute(name, FormatCLocale("%d", value).c_str());
}

void KMXmlNode::SetFloat(const wxString& name, float value) { SetFloat(Narrow(name).c_str(), value); }

void KMXmlNode::SetFloat(const char* name, float value) {
  if (m_element) m_element->SetAttribute(name, FormatCLocale("%f", static_cast<double>(value)).c_str());
}

void KMXmlNode::SetString(const wxString& name, const wxString& value) {
  SetString(Narrow(name).c_str(), value);
}

void KMXmlNode::SetString(const char* name, const wxString& value) {
  if (m_element) m_element->SetAttribute(name, EncodeStoredText(value).c_str());
}

void KMXmlNode::SetBool(const wxString& name, bool value) { SetBool(Narrow(name).c_str(), value); }

void KMXmlNode::SetBool(const char* name, bool value) {
  if (m_element) m_element->SetAttribute(name, value ? "True" : "False");
}

std::string KMXmlNode::EncodeStoredText(const wxString& text) {
  // Characters from 256 up become "&#%d;". A literal "&#" would read back
  // as a reference, so its ampersand is stored as the reference "&#38;".
  wxString stored;
  stored.reserve(text.length());
  for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
    const wxUniChar c = *it;
    const uint32_t code = static_cast<uint32_t>(c.GetValue());
    wxString::const_iterator next = it;
    ++next;
    if (code == '&' && next != text.end() && *next == '#') {
      stored += "&#38;";
    } else if (code >= 256) {
      stored += wxString::Format("&#%u;", code);
    } else {
      stored += c;
    }
  }
  return Narrow(stored);
}

wxString KMXmlNode::DecodeStoredText(const char* stored) {
  // UTF-8 first (a loaded file holds its references as UTF-8), then the
  // references; a byte that starts no UTF-8 sequence is the character of
  // that value.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(stored);
  const size_t length = strlen(stored);
  const unsigned char* end = p + length;
  bool plain = true;
  for (const unsigned char* q = p; q < end && plain; ++q) plain = *q < 0x80 && *q != '&';
  if (plain) return wxString::FromAscii(stored, length);

  std::wstring out;
  out.reserve(length);
  while (p < end) {
    if (p[0] == '&' && end - p >= 2 && p[1] == '#') {
      const unsigned char* semicolon =
          static_cast<const unsigned char*>(memchr(p + 2, ';', static_cast<size_t>(end - (p + 2))));
      if (!semicolon) {
        ++p;  // the "&" is dropped, the scan goes on at "#"
        continue;
      }
      uint32_t code = 0;
      bool overflow = false;
      for (const unsigned char* q = p + 2; q < semicolon && *q >= '0' && *q <= '9'; ++q) {
        code = code * 10 + static_cast<uint32_t>(*q - '0');
        if (code > 0x10FFFF) overflow = true;
        if (overflow) code = 0x110000;
      }
      out += static_cast<wchar_t>(IsValidCodePoint(code) ? code : 0xFFFD);
      p = semicolon + 1;
      continue;
    }
    uint32_t cp = 0;
    int n = DecodeUtf8(p, end, cp);
    if (n == 0) {
      cp = p[0];
      n = 1;
    }
    out += static_cast<wchar_t>(cp);
    p += n;
  }
  return wxString(out);
}

// --- KMXml -----------------------------------------------------------------

KMXml::KMXml() = default;

KMXml::KMXml(const wxString& version, const wxString& rootName) { Create(version, rootName); }

KMXml::~KMXml() { delete m_document; }

void KMXml::Reset() {
  delete m_document;
  m_document = new TiXmlDocument;
}

void KMXml::Create(const wxString& version, const wxString& rootName) {
  Reset();
  m_document->LinkEndChild(new TiXmlDeclaration(Narrow(version), "", ""));
  m_document->LinkEndChild(new TiXmlElement(Narrow(rootName)));
}

bool KMXml::ParseText(std::string& text, std::string* error) {
  Reset();
  // The text ends at its first NUL. TinyXML steps over a whole UTF-8
  // sequence from its lead byte, so a truncated sequence at the end would
  // carry it past the terminator: a run of NULs behind the text stops it.
  const size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  std::string mended;
  if (RepairLoneBytes(text, mended)) text.swap(mended);
  {
    NestingScan scan(text);
    const NestingScan::Result result = scan.Run();
    if (result != NestingScan::Fits) {
      if (error) {
        *error = result == NestingScan::TooDeep
                     ? FormatCLocale("elements nested deeper than %d levels", MaxNestingDepth)
                     : std::string("an XML declaration that cannot be read");
      }
      return false;
    }
    if (scan.Repaired()) text.swap(scan.Output());
  }
  text.append(ParsePadding, '\0');
  m_document->Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  if (m_document->Error() || !m_document->RootElement()) {
    if (error) {
      *error = m_document->Error() ? FormatCLocale("%s (line %d, column %d)", m_document->ErrorDesc(),
                                                   m_document->ErrorRow(), m_document->ErrorCol())
                                   : std::string("no root element");
    }
    m_document->Clear();
    return false;
  }
  return true;
}

bool KMXml::ParseBytes(const char* text, size_t length) {
  std::string copy(text, length);
  return ParseText(copy, nullptr);
}

bool KMXml::Parse(const wxString& text) {
  const std::string narrow = Narrow(text);
  return ParseBytes(narrow.data(), narrow.size());
}

bool KMXml::Load(const wxString& path) {
  Reset();
  const std::string name = Narrow(path);
  // Not blocking: opening a FIFO for reading would wait for a writer.
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT) KM_LOG(LOG_ERROR, "XML file %s cannot be opened: %s", name.c_str(), strerror(errno));
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    KM_LOG(LOG_ERROR, "XML file %s refused: not a regular file", name.c_str());
    return false;
  }
  // Read one byte beyond the bound, so that a file grown since fstat is
  // refused as well.
  const size_t limit = MaxFileBytes + 1;
  std::string bytes;
  bytes.resize(static_cast<size_t>(std::min<off_t>(st.st_size, static_cast<off_t>(limit))) + 1);
  size_t have = 0;
  bool readError = false;
  while (have < limit) {
    if (have == bytes.size()) bytes.resize(std::min(limit, have + 16384));
    const ssize_t n = read(fd, &bytes[have], bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError = true;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  close(fd);
  if (readError) {
    KM_LOG(LOG_ERROR, "XML file %s could not be read", name.c_str());
    return false;
  }
  if (have > MaxFileBytes) {
    KM_LOG(LOG_ERROR, "XML file %s refused: larger than %zu bytes", name.c_str(), MaxFileBytes);
    return false;
  }
  bytes.resize(have);
  // Line ends become single line feeds, as TinyXML's own file loader does;
  // a NUL ends the text (what follows it is not XML).
  size_t out = 0;
  bytes.reserve(bytes.size() + ParsePadding);
  for (size_t i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
    if (bytes[i] == '\r') {
      bytes[out++] = '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      bytes[out++] = bytes[i];
    }
  }
  bytes.resize(out);
  std::string error;
  if (!ParseText(bytes, &error)) {
    KM_LOG(LOG_ERROR, "XML file %s refused: %s", name.c_str(), error.c_str());
    return false;
  }
  return true;
}

bool KMXml::Save(const wxString& path) const {
  if (!m_document) return false;
  std::string text;
  ToString(text);
  return WriteFileWhole(Narrow(path), text.data(), text.size());
}

void KMXml::ToString(std::string& out) const {
  if (!m_document) return;
  out.clear();
  for (const TiXmlNode* node = m_document->FirstChild(); node; node = node->NextSibling()) {
    PrintNode(out, node, 0);
    out += '\n';
  }
}

KMXmlNode KMXml::GetRoot() const {
  if (!m_document) return KMXmlNode();
  return KMXmlNode(m_document->FirstChildElement());
}

}  // namespace km

// XML access over TinyXML: KMXml owns one document, KMXmlNode is a
// non-owning handle on one element with typed attribute access.
//
// Files share one shape: declaration version "1.0", root element "root",
// one empty child element per key, the value in attribute "value".
// Characters from 256 up are held in the document as "&#%d;" references.
#pragma once

#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

class TiXmlDocument;
class TiXmlElement;

namespace km {

class KMXmlNode;
using KMXmlNodeList = std::vector<KMXmlNode>;

class KMXmlNode {
 public:
  KMXmlNode() = default;
  explicit KMXmlNode(TiXmlElement* element) : m_element(element) {}
  virtual ~KMXmlNode() = default;
  KMXmlNode(const KMXmlNode&) = default;
  KMXmlNode& operator=(const KMXmlNode&) = default;

  bool IsValid() const { return m_element != nullptr; }
  TiXmlElement* Element() const { return m_element; }

  wxString GetName() const;
  void SetName(const wxString& name);
  // Text of the first child when that child is text, otherwise empty.
  wxString GetText() const;
  void SetText(const wxString& text);

  void GetAttributeNames(wxArrayString& names) const;
  void GetChildren(KMXmlNodeList& children) const;
  void FindChildren(const wxString& name, KMXmlNodeList& children) const;
  // First child element of that name; with create, a new one when missing.
  KMXmlNode GetChild(const wxString& name, bool create = false);
  KMXmlNode AddChild(const wxString& name);

  bool HasAttribute(const wxString& name) const;
  void RemoveAttribute(const wxString& name);

  int GetInt(const wxString& name, int defaultValue) const;
  float GetFloat(const wxString& name, float defaultValue) const;
  wxString GetString(const wxString& name, const wxString& defaultValue) const;
  // True exactly for "True".
  bool GetBool(const wxString& name, bool defaultValue) const;

  void SetInt(const wxString& name, int value);
  void SetFloat(const wxString& name, float value);  // "%f"
  void SetString(const wxString& name, const wxString& value);
  void SetBool(const wxString& name, bool value);  // "True" / "False"

  // The same with narrow (UTF-8) names, which need no conversion.
  KMXmlNode GetChild(const char* name, bool create = false);
  KMXmlNode AddChild(const char* name);
  bool HasAttribute(const char* name) const;
  int GetInt(const char* name, int defaultValue) const;
  float GetFloat(const char* name, float defaultValue) const;
  wxString GetString(const char* name, const wxString& defaultValue) const;
  wxString GetString(const char* name, const char* defaultValue) const;
  bool GetBool(const char* name, bool defaultValue) const;
  void SetInt(const char* name, int value);
  void SetFloat(const char* name, float value);
  void SetString(const char* name, const wxString& value);
  void SetBool(const char* name, bool value);

  // The attribute-text encoding, exposed for the tests and the fuzzer.
  static std::string EncodeStoredText(const wxString& text);
  static wxString DecodeStoredText(const char* stored);

 private:
  TiXmlElement* m_element = nullptr;
};

class KMXml {
 public:
  // Documents nested deeper than this many elements are refused before
  // they are parsed; no file of the system comes near it.
  static constexpr int MaxNestingDepth = 256;
  // Load reads regular files of at most this many bytes.
  static constexpr size_t MaxFileBytes = 8u << 20;

  KMXml();
  KMXml(const wxString& version, const wxString& rootName);
  virtual ~KMXml();
  KMXml(const KMXml&) = delete;
  KMXml& operator=(const KMXml&) = delete;

  void Create(const wxString& version, const wxString& rootName);
  // Parse, ParseBytes and Load take the files of earlier writers too: a
  // byte from 128 up that starts no UTF-8 sequence is the character of its
  // value, and an "&" that starts no entity (an "&#" without ";") is text. A text
  // without a root element, or nested deeper than MaxNestingDepth, fails.
  bool Parse(const wxString& text);
  // Parses narrow (UTF-8 or byte) text.
  bool ParseBytes(const char* text, size_t length);
  // False when the file is missing, is no regular file, is larger than
  // MaxFileBytes or cannot be parsed (each but the first with a log line);
  // the document is then empty and every handle derived from it is invalid.
  bool Load(const wxString& path);
  // Writes the whole document (WriteFileWhole: temporary file, then rename,
  // the file's mode kept, a symbolic link's target replaced); false when
  // there is no document or the file cannot be written.
  bool Save(const wxString& path) const;
  void ToString(std::string& out) const;
  KMXmlNode GetRoot() const;

 private:
  void Reset();
  static constexpr size_t ParsePadding = 64;
  // Parses the text (it is changed); on failure error says why.
  bool ParseText(std::string& text, std::string* error);
  TiXmlDocument* m_document = nullptr;
};

}  // namespace km

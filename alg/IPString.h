// The algorithm library's own narrow string: texts below 128 characters live
// in an inline buffer, longer ones in a heap block of exactly length + 1
// bytes. Copies are deep. Comparisons ignore case.
#pragma once

#include <cstdint>

namespace km {

class IPString {
 public:
  static constexpr uint32_t InlineSize = 128;
  // Work buffer of Format: longer results are cut to WorkSize - 1 characters.
  static constexpr int WorkSize = 1024;

  IPString();
  IPString(const IPString& other);
  IPString(const char* text);  // NOLINT: implicit, as the callers write texts
  // The first count bytes of text (fewer when text ends earlier).
  IPString(const char* text, uint32_t count);
  virtual ~IPString();

  // printf-style text, in the C locale, assigned to target.
  static IPString& Format(IPString& target, const char* format, ...)
      __attribute__((format(printf, 2, 3)));

  // Index of the occurrence-th match (0 = first), or -1.
  int Find(const IPString& sub, int occurrence = 0) const;
  // Replaces every match; the number of replacements. An empty search text
  // replaces nothing.
  int ReplaceAll(const IPString& find, const IPString& replacement);
  void ToLower();
  void ToUpper();
  float ToFloat() const;
  int ToInt() const;

  void Assign(const char* text);
  IPString& operator=(const IPString& other);
  IPString& operator=(const char* text);
  IPString operator+(const IPString& other) const;
  IPString operator+(const char* text) const;
  IPString& operator+=(const IPString& other);
  IPString& operator+=(const char* text);
  bool operator==(const IPString& other) const;
  bool operator!=(const IPString& other) const { return !(*this == other); }
  // A null text is neither equal nor unequal.
  bool operator==(const char* text) const;
  bool operator!=(const char* text) const;

  void Clear() { Assign(""); }
  bool IsEmpty() const { return m_length == 0; }
  uint32_t Length() const { return m_length; }
  // The first or last n characters; n beyond the length takes them all.
  IPString Left(uint32_t n) const;
  IPString Right(uint32_t n) const;
  int CompareNoCase(const char* text) const;
  // Index of the first or last byte equal to the code, else -1; the bytes
  // count as signed, so codes above 127 are never found.
  int FindChar(uint16_t c) const;
  int FindLastChar(uint16_t c) const;
  const char* Text() const { return m_text; }

 private:
  // Takes storage for the length (inline below 128, else a new heap block)
  // and copies the bytes in; the old heap block is released first.
  void SetContent(const char* bytes, uint32_t length);

  char* m_text;
  char* m_heap = nullptr;
  char m_inline[InlineSize];
  uint32_t m_length = 0;
};

}  // namespace km

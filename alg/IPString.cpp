/*
 * Keeps a text either in the object's own inline array or in a heap block, with m_text pointing at
 * whichever is in use. Constructors, assignments, concatenation, Format and ReplaceAll store their
 * results through SetContent, the one place that changes storage, so a new way to modify the text
 * should end there too. The case conversions alone write into the bytes directly, as they keep the
 * length.
 */
#include "alg/IPString.h"

#include <strings.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KMDefine.h"

namespace km {

IPString::IPString() : m_text(m_inline) { m_inline[0] = '\0'; }

// m_text must point at this object's own inline array. A member-wise copy would leave it pointing
// into the other string, or have two objects delete one heap block.
IPString::IPString(const IPString& other) : m_text(m_inline) {
  m_inline[0] = '\0';
  SetContent(other.m_text, other.m_length);
}

IPString::IPString(const char* text) : m_text(m_inline) {
  m_inline[0] = '\0';
  Assign(text);
}

IPString::IPString(const char* text, uint32_t count) : m_text(m_inline) {
  m_inline[0] = '\0';
  if (text) SetContent(text, static_cast<uint32_t>(strnlen(text, count)));
}

IPString::~IPString() {
  delete[] m_heap;
  m_heap = nullptr;
  m_text = m_inline;
  m_inline[0] = '\0';
  m_length = 0;
}

void IPString::SetContent(const char* bytes, uint32_t length) {
  // The source may be our own text: copy it out before any storage changes.
  std::string copy(bytes, length);
  delete[] m_heap;
  m_heap = nullptr;
  // 127 characters and the terminator fill the inline array exactly; 128 characters take a heap
  // block of 129 bytes.
  if (length < InlineSize) {
    m_text = m_inline;
  } else {
    m_heap = new char[length + 1];
    m_text = m_heap;
  }
  memcpy(m_text, copy.data(), length);
  m_text[length] = '\0';
  m_length = length;
}

IPString& IPString::Format(IPString& target, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormatCLocale(format, args);
  va_end(args);
  if (text.size() > static_cast<size_t>(WorkSize - 1)) text.resize(WorkSize - 1);
  // A NUL inside the formatted text, as from %c with 0, ends it here, so that m_length keeps
  // agreeing with strlen(m_text).
  target.SetContent(text.data(), static_cast<uint32_t>(strnlen(text.c_str(), text.size())));
  return target;
}

int IPString::Find(const IPString& sub, int occurrence) const {
  if (sub.m_length > m_length) return -1;
  // Texts of equal length are compared by operator==, which ignores case, while the search below
  // matches byte for byte. Two empty texts match at 0.
  if (sub.m_length == m_length) return *this == sub ? 0 : -1;
  int found = 0;
  for (uint32_t start = 0; start + sub.m_length <= m_length; ++start) {
    if (memcmp(m_text + start, sub.m_text, sub.m_length) != 0) continue;
    if (found == occurrence) return static_cast<int>(start);
    ++found;
  }
  return -1;
}

int IPString::ReplaceAll(const IPString& find, const IPString& replacement) {
  if (find.m_length == 0 || find.m_length > m_length) return 0;
  if (find.m_length == m_length) {
    if (!(*this == find)) return 0;
    *this = replacement;
    return 1;
  }
  std::string result;
  int replaced = 0;
  uint32_t i = 0;
  // The scan resumes behind each match, so matches do not overlap and inserted text is not
  // searched again: replacing "aa" by "b" in "aaa" gives "ba" and returns 1.
  while (i + find.m_length <= m_length) {
    if (memcmp(m_text + i, find.m_text, find.m_length) == 0) {
      result.append(replacement.m_text, replacement.m_length);
      i += find.m_length;
      ++replaced;
    } else {
      result.push_back(m_text[i++]);
    }
  }
  // The rest is shorter than the search text and cannot match, so it is copied as it stands.
  result.append(m_text + i, m_length - i);
  SetContent(result.data(), static_cast<uint32_t>(result.size()));
  return replaced;
}

void IPString::ToLower() {
  for (uint32_t i = 0; i < m_length; ++i)
    if (m_text[i] >= 'A' && m_text[i] <= 'Z') m_text[i] = static_cast<char>(m_text[i] + 32);
}

void IPString::ToUpper() {
  for (uint32_t i = 0; i < m_length; ++i)
    if (m_text[i] >= 'a' && m_text[i] <= 'z') m_text[i] = static_cast<char>(m_text[i] - 32);
}

float IPString::ToFloat() const { return static_cast<float>(ParseDoubleCLocale(m_text)); }

int IPString::ToInt() const { return atoi(m_text); }

void IPString::Assign(const char* text) {
  if (text == m_text) return;
  if (!text) text = "";
  SetContent(text, static_cast<uint32_t>(strlen(text)));
}

IPString& IPString::operator=(const IPString& other) {
  if (this != &other) SetContent(other.m_text, other.m_length);
  return *this;
}

IPString& IPString::operator=(const char* text) {
  Assign(text);
  return *this;
}

IPString IPString::operator+(const IPString& other) const {
  IPString result(*this);
  result += other;
  return result;
}

IPString IPString::operator+(const char* text) const {
  IPString result(*this);
  result += text;
  return result;
}

IPString& IPString::operator+=(const IPString& other) {
  // The result is built apart from both operands, so appending a string to itself works.
  std::string joined(m_text, m_length);
  joined.append(other.m_text, other.m_length);
  SetContent(joined.data(), static_cast<uint32_t>(joined.size()));
  return *this;
}

IPString& IPString::operator+=(const char* text) {
  if (!text) return *this;
  std::string joined(m_text, m_length);
  joined.append(text);
  SetContent(joined.data(), static_cast<uint32_t>(joined.size()));
  return *this;
}

bool IPString::operator==(const IPString& other) const {
  // An empty text equals only another empty one; otherwise the bytes are compared up to their
  // terminators.
  if (IsEmpty() || other.IsEmpty()) return IsEmpty() && other.IsEmpty();
  return strcasecmp(m_text, other.m_text) == 0;
}

bool IPString::operator==(const char* text) const {
  return text != nullptr && strcasecmp(m_text, text) == 0;
}

bool IPString::operator!=(const char* text) const {
  return text != nullptr && strcasecmp(m_text, text) != 0;
}

IPString IPString::Left(uint32_t n) const {
  return IPString(m_text, n < m_length ? n : m_length);
}

IPString IPString::Right(uint32_t n) const {
  if (n > m_length) n = m_length;
  return IPString(m_text + (m_length - n), n);
}

int IPString::CompareNoCase(const char* text) const { return strcasecmp(m_text, text ? text : ""); }

int IPString::FindChar(uint16_t c) const {
  // The signed cast makes a byte such as 0xE9 count as -23, which no uint16_t code equals.
  for (uint32_t i = 0; i < m_length; ++i)
    if (static_cast<int>(static_cast<signed char>(m_text[i])) == static_cast<int>(c))
      return static_cast<int>(i);
  return -1;
}

int IPString::FindLastChar(uint16_t c) const {
  // The index is tested before it is decremented, so the unsigned counter ends at 0 without
  // wrapping, and an empty text goes straight to -1.
  for (uint32_t i = m_length; i-- > 0;)
    if (static_cast<int>(static_cast<signed char>(m_text[i])) == static_cast<int>(c))
      return static_cast<int>(i);
  return -1;
}

}  // namespace km

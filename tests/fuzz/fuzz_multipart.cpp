// Parses fuzzer bytes as the collected body of an upload: the content found
// always lies within the bytes, after the boundary line and the part's
// headers, and is followed by a line break and the boundary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "KMUpdate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  size_t start = 0, length = 0;
  if (!km::KMUpdate::ParseMultipart(bytes, size, &start, &length)) return 0;
  if (start > size || length > size - start) abort();
  const char* lf = static_cast<const char*>(memchr(bytes, '\n', size));
  if (!lf || start <= static_cast<size_t>(lf - bytes)) abort();  // content inside the boundary line
  size_t boundary = static_cast<size_t>(lf - bytes);
  if (boundary > 0 && bytes[boundary - 1] == '\r') --boundary;
  size_t end = start + length;
  if (end < size && bytes[end] == '\r') ++end;
  if (end >= size || bytes[end] != '\n') abort();
  if (size - end - 1 < boundary || memcmp(bytes + end + 1, bytes, boundary) != 0) abort();
  return 0;
}

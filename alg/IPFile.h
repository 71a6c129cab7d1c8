// The algorithm library's unbuffered binary file, and its reader of
// INI-style text files.
#pragma once

#include <cstdint>
#include <cstdio>

#include "alg/IPString.h"

namespace km {

class IPFile {
 public:
  IPFile() = default;
  IPFile(const IPFile&) = delete;
  IPFile& operator=(const IPFile&) = delete;
  virtual ~IPFile();

  // Closes any open file, then opens the name: a nonzero write flag creates
  // or truncates it ("w+b"), 0 opens an existing file ("r+b"). Unbuffered.
  bool Open(const IPString& name, int write);
  // Opens a new temporary file beside the target for writing whole: Commit
  // makes it the target, Close or destruction without Commit removes it.
  bool OpenTemporary(const IPString& target);
  // Flushes and syncs the temporary file and renames it over its target;
  // false (the target untouched, the temporary removed) on any failure.
  bool Commit();
  bool IsOpen() const { return m_file != nullptr; }

  // 1 when the whole block was read, else 0.
  int Read(void* buffer, size_t size);
  // True when the whole block was written.
  bool Write(const void* buffer, size_t size);
  bool Seek(int64_t offset);
  void Close();
  // Length in bytes (-1 when no file is open); the position is kept.
  int64_t Size();
  // One line of at most 999 characters, ending at its first CR or LF; false
  // at the end of the file (out unchanged).
  bool ReadLine(IPString& out);

 private:
  FILE* m_file = nullptr;
  IPString m_tempName;  // set while a temporary file is open
  IPString m_target;
};

// Value of the key in the section of an INI-style file (cut at the line's
// first CR, LF, NUL or ']'), or the default when the file has neither. At
// most size - 1 bytes and a terminator reach out. The length of the text
// placed in out; 0, out unchanged, when the file cannot be opened.
int IniReadString(const char* section, const char* key, const char* defaultText, char* out,
                  int size, const char* fileName);
// The value read as a decimal number; the default when the file cannot be
// opened or the key is missing.
int IniReadInt(const char* section, const char* key, int defaultValue, const char* fileName);

}  // namespace km

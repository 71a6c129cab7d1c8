// Replies of a simulated camera taken from a fuzzer's bytes, shared by the
// camera fuzz targets. One record per reply:
//   status byte, length selector, data count n, n data bytes.
// Length selector 0-159: the size the host asked for; 160-223: that many
// bytes less 160; 224-255: the size asked for less (selector - 224). Data
// beyond the n bytes given is zero. When the records run out the camera
// falls silent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace km {
namespace fuzz {

struct ReplyStream {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool Empty() const { return pos >= size; }
  uint8_t Next() { return pos < size ? data[pos++] : 0; }
};

// The stream the script reads; set it before each input.
inline ReplyStream& CameraReplies() {
  static ReplyStream stream;
  return stream;
}

// A SimulatedCamera::ReplyScript over CameraReplies().
inline bool ScriptedCameraReply(const std::vector<uint8_t>&, int readSize, std::vector<uint8_t>& reply) {
  ReplyStream& stream = CameraReplies();
  if (stream.Empty() || readSize <= 0) return false;
  const uint8_t status = stream.Next();
  const uint8_t selector = stream.Next();
  const uint8_t count = stream.Next();
  int length = readSize;
  if (selector >= 160 && selector < 224) length = selector - 160;
  else if (selector >= 224) length = readSize - (selector - 224);
  if (length < 0) length = 0;
  if (length > readSize) length = readSize;
  reply.assign(size_t(length), 0);
  if (length > 0) reply[0] = status;
  for (size_t i = 1; i <= count; ++i) {
    const uint8_t b = stream.Next();
    if (i + 7 < reply.size()) reply[i + 7] = b;
  }
  return true;
}

}  // namespace fuzz
}  // namespace km

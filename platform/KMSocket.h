// TCP sockets for the web server: a thin layer over POSIX sockets in the
// shape the server expects of its socket interface. Every wait is a
// zero-time-out readiness check; accepted connections are non-blocking;
// writes never raise SIGPIPE; "would block" and interrupted calls mean
// "nothing yet", never an error. -1 is "no socket" (0 is a valid descriptor).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace km {
namespace sock {

using Handle = int;
constexpr Handle NoSocket = -1;

// An IPv4 address as four bytes in network order (127.0.0.1 is {127,0,0,1}).
struct Address {
  uint8_t bytes[4] = {0, 0, 0, 0};
  bool operator==(const Address& o) const {
    return bytes[0] == o.bytes[0] && bytes[1] == o.bytes[1] && bytes[2] == o.bytes[2] &&
           bytes[3] == o.bytes[3];
  }
  bool operator!=(const Address& o) const { return !(*this == o); }
  bool IsZero() const { return (bytes[0] | bytes[1] | bytes[2] | bytes[3]) == 0; }
  // The four bytes as one number, first byte highest.
  uint32_t Packed() const;
  static Address FromPacked(uint32_t packed);
  // Dotted text ("127.0.0.1") into out, which holds at least 16 bytes.
  void Format(char* out) const;
  // Parses dotted IPv4 text; false for anything else.
  static bool Parse(const char* text, Address& out);
};

// Result of a zero-time-out readiness check.
enum class Ready { Yes, No, Failed };

// Results of Receive and Transmit besides a byte count above 0.
constexpr long PeerClosed = 0;   // Receive only: the peer shut its side down
constexpr long Failed = -1;      // the connection is broken
constexpr long NothingYet = -2;  // would block or interrupted: try again later

// A new IPv4 stream socket (close-on-exec), or NoSocket.
Handle OpenTcp();
bool SetNonBlocking(Handle s);
// Lets a restarted server bind its port while old connections linger.
bool SetReuseAddress(Handle s);
bool Bind(Handle s, const Address& address, uint16_t port);
bool Listen(Handle s, int backlog);
// The port the socket is bound to, 0 when unknown.
uint16_t LocalPort(Handle s);

enum class AcceptResult { Accepted, NothingYet, Failed };
// Takes one pending connection, non-blocking, close-on-exec and without
// write coalescing (TCP_NODELAY), with the peer's IPv4 address (all zero for
// other families). A connection that was
// aborted before it could be taken counts as nothing pending.
AcceptResult Accept(Handle listener, Handle& connection, Address& peer);

// Zero-time-out checks. Exceptional means urgent (out-of-band) data is
// pending; an invalid descriptor makes every check fail. A connection with a
// pending error or a hang-up reads as readable and writable, so that the
// following Receive or Transmit reports it.
Ready PollExceptional(Handle s);
Ready PollReadable(Handle s);
Ready PollWritable(Handle s);
// Waits up to timeoutMs for the socket to become readable, sleeping in the
// system meanwhile (the upload receiver's wait for the next bytes); an
// interrupted wait reads as No.
Ready WaitReadable(Handle s, int timeoutMs);

// Bytes received (above 0), PeerClosed, Failed or NothingYet.
long Receive(Handle s, void* buffer, size_t size);
// Bytes taken (above 0), Failed or NothingYet; never raises SIGPIPE.
long Transmit(Handle s, const void* bytes, size_t count);

// Shuts both directions down (errors ignored).
void ShutdownBoth(Handle s);
// Closes the descriptor; NoSocket is ignored.
void Close(Handle s);

// A connected pair of local stream sockets (close-on-exec, blocking).
bool SocketPair(Handle& first, Handle& second);

}  // namespace sock
}  // namespace km

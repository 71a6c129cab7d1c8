/*
 * Wraps POSIX socket calls and turns their return values, errno and poll events into a few fixed
 * outcomes. A listener goes through OpenTcp, SetReuseAddress, Bind, Listen and then Accept; the
 * reuse option has to precede Bind to help it. Receive and Transmit move the bytes, and the poll
 * functions tell when trying is worthwhile. No state is kept here: the caller owns each descriptor
 * and closes it once.
 */
#include "platform/KMSocket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace km {
namespace sock {

uint32_t Address::Packed() const {
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
         uint32_t(bytes[3]);
}

Address Address::FromPacked(uint32_t packed) {
  Address a;
  a.bytes[0] = uint8_t(packed >> 24);
  a.bytes[1] = uint8_t(packed >> 16);
  a.bytes[2] = uint8_t(packed >> 8);
  a.bytes[3] = uint8_t(packed);
  return a;
}

void Address::Format(char* out) const {
  snprintf(out, 16, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

bool Address::Parse(const char* text, Address& out) {
  if (!text) return false;
  // Parsing goes into a local, so refused text leaves out untouched.
  in_addr in{};
  if (inet_pton(AF_INET, text, &in) != 1) return false;
  memcpy(out.bytes, &in.s_addr, 4);  // s_addr is in network order
  return true;
}

namespace {

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// poll reports hang-ups and errors without being asked, so accepted says which events count as
// Yes; an event outside it reads as No.
Ready PollFor(Handle s, short wanted, short accepted, int timeoutMs = 0) {
  if (s < 0) return Ready::Failed;
  pollfd p{};
  p.fd = s;
  p.events = wanted;
  const int n = poll(&p, 1, timeoutMs);
  if (n < 0) return errno == EINTR ? Ready::No : Ready::Failed;
  if (n == 0) return Ready::No;
  // poll counts a descriptor that is not open as one with events, not as an error of its own.
  if (p.revents & POLLNVAL) return Ready::Failed;
  return (p.revents & accepted) ? Ready::Yes : Ready::No;
}

}  // namespace

Handle OpenTcp() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return s < 0 ? NoSocket : s;
}

bool SetNonBlocking(Handle s) {
  if (s < 0) return false;
  const int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0) return false;
  // F_SETFL replaces the status flags as a whole, so the old ones are passed along.
  return (flags & O_NONBLOCK) || fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool SetReuseAddress(Handle s) {
  const int on = 1;
  return s >= 0 && setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool Bind(Handle s, const Address& address, uint16_t port) {
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  memcpy(&a.sin_addr.s_addr, address.bytes, 4);
  return bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool Listen(Handle s, int backlog) { return s >= 0 && listen(s, backlog) == 0; }

uint16_t LocalPort(Handle s) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  // After a bind to port 0 this yields the port the system chose.
  if (s < 0 || getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
  if (a.sin_family != AF_INET) return 0;
  return ntohs(a.sin_port);
}

AcceptResult Accept(Handle listener, Handle& connection, Address& peer) {
  connection = NoSocket;
  peer = Address();
  if (listener < 0) return AcceptResult::Failed;
  sockaddr_storage from{};
  socklen_t length = sizeof from;
  // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is asked
  // for here.
  const int s = accept4(listener, reinterpret_cast<sockaddr*>(&from), &length,
                        SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (s < 0) {
    // A connection reset while it waited in the queue is simply gone.
    if (WouldBlock(errno) || errno == ECONNABORTED) return AcceptResult::NothingYet;
    return AcceptResult::Failed;
  }
  if (from.ss_family == AF_INET && length >= sizeof(sockaddr_in)) {
    const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(&from);
    memcpy(peer.bytes, &in->sin_addr.s_addr, 4);
  }
  // Answers go out as header and body in separate writes: without this the
  // body would wait for the peer's delayed acknowledgement.
  const int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  connection = s;
  return AcceptResult::Accepted;
}

Ready PollExceptional(Handle s) { return PollFor(s, POLLPRI, POLLPRI); }

Ready PollReadable(Handle s) { return PollFor(s, POLLIN, POLLIN | POLLHUP | POLLERR); }

Ready PollWritable(Handle s) { return PollFor(s, POLLOUT, POLLOUT | POLLHUP | POLLERR); }

Ready WaitReadable(Handle s, int timeoutMs) {
  // A negative time-out would make poll wait for ever; it becomes a plain check.
  return PollFor(s, POLLIN, POLLIN | POLLHUP | POLLERR, timeoutMs < 0 ? 0 : timeoutMs);
}

long Receive(Handle s, void* buffer, size_t size) {
  if (s < 0) return Failed;
  // recv with size 0 returns 0, which would read as PeerClosed.
  if (size == 0) return NothingYet;
  // MSG_DONTWAIT keeps this call from blocking even on a blocking socket, such as those of
  // SocketPair.
  const ssize_t n = recv(s, buffer, size, MSG_DONTWAIT);
  if (n > 0) return long(n);
  if (n == 0) return PeerClosed;
  return WouldBlock(errno) ? NothingYet : Failed;
}

long Transmit(Handle s, const void* bytes, size_t count) {
  if (s < 0) return Failed;
  if (count == 0) return NothingYet;
  const ssize_t n = send(s, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n > 0) return long(n);
  if (n == 0) return NothingYet;
  return WouldBlock(errno) ? NothingYet : Failed;
}

void ShutdownBoth(Handle s) {
  if (s >= 0) shutdown(s, SHUT_RDWR);
}

void Close(Handle s) {
  // Linux releases the descriptor even when close is interrupted: no retry.
  if (s >= 0) close(s);
}

bool SocketPair(Handle& first, Handle& second) {
  int fds[2];
  first = second = NoSocket;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  first = fds[0];
  second = fds[1];
  return true;
}

}  // namespace sock
}  // namespace km

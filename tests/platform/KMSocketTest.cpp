// The socket layer on loopback: accepting, zero-time-out checks, "nothing
// yet" against real errors, no SIGPIPE, descriptor 0, address reuse.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/KMSocket.h"

namespace km {
namespace sock {
namespace {

// A listener on 127.0.0.1 with a port of the kernel's choice.
struct Listener {
  Handle s = OpenTcp();
  uint16_t port = 0;
  // Binding to port 0 lets the kernel pick a free port, so the number can only be read back after
  // Bind. The listener is non-blocking so that Accept can report that nothing is pending.
  Listener() {
    Address loopback;
    EXPECT_TRUE(Address::Parse("127.0.0.1", loopback));
    EXPECT_TRUE(SetNonBlocking(s));
    EXPECT_TRUE(SetReuseAddress(s));
    EXPECT_TRUE(Bind(s, loopback, 0));
    EXPECT_TRUE(Listen(s, 5));
    port = LocalPort(s);
    EXPECT_NE(port, 0);
  }
  ~Listener() { Close(s); }
};

// A blocking client connected from the given loopback address.
int ConnectFrom(const char* from, uint16_t port) {
  const int c = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, from, &a.sin_addr);
  // sin_port is still zero here, so only the source address is fixed and the kernel picks the
  // port. The same structure is then refilled with the listener's address for connect.
  EXPECT_EQ(bind(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  a.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  EXPECT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return c;
}

// Retries for about a second, 1000 rounds with a 1 ms sleep, because the listener does not block.
// Returns NoSocket if no connection arrives, which callers check before using the handle.
Handle AcceptOne(Handle listener, Address& peer) {
  Handle s = NoSocket;
  for (int i = 0; i < 1000 && s == NoSocket; ++i) {
    const AcceptResult r = Accept(listener, s, peer);
    EXPECT_NE(r, AcceptResult::Failed);
    if (r == AcceptResult::NothingYet) usleep(1000);
  }
  return s;
}

// One accepted connection: the client end and the server end.
struct Connected {
  // The member order matters: the client needs the listener's port, and accepting needs both the
  // connected client and a constructed peer to write into.
  Listener l;
  Address peer;
  int client;
  Handle server;
  explicit Connected(const char* from = "127.0.0.1")
      : client(ConnectFrom(from, l.port)), server(AcceptOne(l.s, peer)) {}
  // A test that closes an end itself must set server to NoSocket or client to -1, or the
  // descriptor would be closed twice and might by then belong to something else. The listener
  // closes after this body, as a member.
  ~Connected() {
    Close(server);
    if (client >= 0) close(client);
  }
};

TEST(SocketAddressTest, ParsesAndFormatsDottedText) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t packed;
  } cases[] = {
      {"127.0.0.1", true, 0x7F000001u}, {"0.0.0.0", true, 0},  {"255.255.255.255", true, 0xFFFFFFFFu},
      {"192.168.0.256", false, 0},      {"1.2.3", false, 0},   {"::1", false, 0},
      {"", false, 0},                   {"1.2.3.4 ", false, 0},
  };
  for (const Case& c : cases) {
    Address a;
    EXPECT_EQ(Address::Parse(c.text, a), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(a.Packed(), c.packed) << c.text;
    char text[16];
    a.Format(text);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(Address::FromPacked(c.packed), a);
  }
  Address none;
  EXPECT_FALSE(Address::Parse(nullptr, none));
}

TEST(SocketTest, AcceptTakesOnePendingConnectionNonBlockingWithItsPeer) {
  Listener l;
  Handle s = NoSocket;
  Address peer;
  EXPECT_EQ(Accept(l.s, s, peer), AcceptResult::NothingYet);
  EXPECT_EQ(s, NoSocket);

  // A source address other than the listener's own shows that the peer is reported, not the local
  // end. The last octet, 7, becomes the low byte of 0x7F000007.
  const int c = ConnectFrom("127.0.0.7", l.port);
  s = AcceptOne(l.s, peer);
  ASSERT_NE(s, NoSocket);
  EXPECT_EQ(peer.Packed(), 0x7F000007u);
  EXPECT_TRUE(fcntl(s, F_GETFL) & O_NONBLOCK);
  EXPECT_TRUE(fcntl(s, F_GETFD) & FD_CLOEXEC);
  int noDelay = 0;
  socklen_t length = sizeof noDelay;
  EXPECT_EQ(getsockopt(s, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
  EXPECT_NE(noDelay, 0);
  EXPECT_EQ(Accept(l.s, s, peer), AcceptResult::NothingYet);
  close(c);
  EXPECT_EQ(Accept(NoSocket, s, peer), AcceptResult::Failed);
}

TEST(SocketTest, ReceiveTellsNothingYetFromDataFromCloseFromReset) {
  char buffer[64];
  {
    Connected k;
    ASSERT_NE(k.server, NoSocket);
    EXPECT_EQ(PollReadable(k.server), Ready::No);
    EXPECT_EQ(Receive(k.server, buffer, sizeof buffer), NothingYet);
    ASSERT_EQ(send(k.client, "abc", 3, 0), 3);
    EXPECT_EQ(PollReadable(k.server), Ready::Yes);
    EXPECT_EQ(Receive(k.server, buffer, sizeof buffer), 3);
    EXPECT_EQ(memcmp(buffer, "abc", 3), 0);
    // Shutting down only the sending side signals the end of data while the client descriptor
    // stays open. The end counts as readable, so a poll alone cannot tell it from data.
    shutdown(k.client, SHUT_WR);
    EXPECT_EQ(PollReadable(k.server), Ready::Yes);
    EXPECT_EQ(Receive(k.server, buffer, sizeof buffer), PeerClosed);
  }
  // A reset (close with linger 0) is a failure, not an end of data.
  Connected k;
  // Linger switched on with a time of 0 makes close send a reset instead of an orderly end. The
  // option must therefore be set before the close.
  linger hard{1, 0};
  setsockopt(k.client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close(k.client);
  k.client = -1;
  EXPECT_EQ(PollReadable(k.server), Ready::Yes);
  EXPECT_EQ(Receive(k.server, buffer, sizeof buffer), Failed);
}

TEST(SocketTest, TransmitToAGonePeerFailsWithoutSigpipe) {
  Connected k;
  ASSERT_NE(k.server, NoSocket);
  close(k.client);
  k.client = -1;
  // The first write may still be taken; the peer's reset fails the next.
  long result = 0;
  // The sleep gives the reset time to come back between writes, and the limit of 100 rounds ends
  // the test if no failure ever appears.
  for (int i = 0; i < 100 && result != Failed; ++i) {
    result = Transmit(k.server, "x", 1);
    usleep(1000);
  }
  EXPECT_EQ(result, Failed);  // and the process is still alive
}

TEST(SocketTest, ChecksSeeUrgentDataAndAFullSendQueue) {
  Connected k;
  const Handle s = k.server;
  ASSERT_NE(s, NoSocket);
  EXPECT_EQ(PollExceptional(s), Ready::No);
  ASSERT_EQ(send(k.client, "n", 1, 0), 1);
  EXPECT_EQ(PollExceptional(s), Ready::No);  // plain data is not exceptional
  ASSERT_EQ(send(k.client, "!", 1, MSG_OOB), 1);
  EXPECT_EQ(PollExceptional(s), Ready::Yes);

  // Fill the queue towards a peer that does not read.
  int small = 4096;
  // A small send buffer makes the queue fill after fewer writes.
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  EXPECT_EQ(PollWritable(s), Ready::Yes);
  std::vector<char> chunk(65536, 'x');
  long taken = 0;
  // Data collects in the client's receive buffer as well as in the send queue, so many chunks may
  // be taken first. The loop ends at the first NothingYet; the round limit only guards against a
  // queue that never fills.
  for (int i = 0; i < 10000; ++i) {
    const long n = Transmit(s, chunk.data(), chunk.size());
    ASSERT_NE(n, Failed);
    if (n == NothingYet) break;
    taken += n;
  }
  EXPECT_GT(taken, 0);
  EXPECT_EQ(Transmit(s, chunk.data(), chunk.size()), NothingYet);
  EXPECT_EQ(PollWritable(s), Ready::No);
}

TEST(SocketTest, DescriptorZeroIsASocketAndMinusOneIsNone) {
  Connected k;
  ASSERT_NE(k.server, NoSocket);
  const int savedStdin = dup(0);
  ASSERT_GE(savedStdin, 0);
  // Moves the connection onto descriptor 0, with the real standard input kept in savedStdin. The
  // old number is then closed, leaving 0 as the only handle to the server end.
  ASSERT_EQ(dup2(k.server, 0), 0);
  close(k.server);
  k.server = 0;
  EXPECT_EQ(PollReadable(0), Ready::No);
  ASSERT_EQ(send(k.client, "z", 1, 0), 1);
  EXPECT_EQ(PollReadable(0), Ready::Yes);
  char b = 0;
  EXPECT_EQ(Receive(0, &b, 1), 1);
  EXPECT_EQ(Transmit(0, "y", 1), 1);
  EXPECT_EQ(recv(k.client, &b, 1, 0), 1);
  EXPECT_EQ(b, 'y');
  Close(0);
  // Forgetting the handle before standard input returns to descriptor 0 keeps the destructor of k
  // from closing the restored input.
  k.server = NoSocket;
  ASSERT_EQ(dup2(savedStdin, 0), 0);
  close(savedStdin);

  EXPECT_EQ(PollReadable(NoSocket), Ready::Failed);
  EXPECT_EQ(PollWritable(NoSocket), Ready::Failed);
  EXPECT_EQ(PollExceptional(NoSocket), Ready::Failed);
  EXPECT_EQ(Receive(NoSocket, &b, 1), Failed);
  EXPECT_EQ(Transmit(NoSocket, &b, 1), Failed);
  EXPECT_FALSE(SetNonBlocking(NoSocket));
  Close(NoSocket);  // harmless
}

TEST(SocketTest, AClosedDescriptorFailsTheChecks) {
  Handle a = NoSocket, b = NoSocket;
  ASSERT_TRUE(SocketPair(a, b));
  // The variable a still holds the old number afterwards. No descriptor is opened before the
  // polls, so that number cannot have been given to another file within this test.
  Close(a);
  EXPECT_EQ(PollReadable(a), Ready::Failed);
  EXPECT_EQ(PollExceptional(a), Ready::Failed);
  Close(b);
}

TEST(SocketTest, AddressReuseRebindsAPortWithALingeringConnection) {
  uint16_t port = 0;
  {
    // The end of this block closes the client and the listener, so what remains on the port is the
    // finished connection and no live socket.
    Connected k;
    port = k.l.port;
    Close(k.server);  // the server closes first: its side lingers in TIME_WAIT
    k.server = NoSocket;
    usleep(20000);
  }
  Address loopback;
  ASSERT_TRUE(Address::Parse("127.0.0.1", loopback));
  // The first socket goes without the reuse option and must be refused, which proves that the port
  // is still held and that the option is what lets the second bind succeed.
  const Handle plain = OpenTcp();
  EXPECT_FALSE(Bind(plain, loopback, port));  // the kernel would refuse it
  Close(plain);
  const Handle reused = OpenTcp();
  EXPECT_TRUE(SetReuseAddress(reused));
  EXPECT_TRUE(Bind(reused, loopback, port));
  EXPECT_TRUE(Listen(reused, 5));
  Close(reused);
}

}  // namespace
}  // namespace sock
}  // namespace km

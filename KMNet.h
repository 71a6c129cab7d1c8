// Stand-in of the network configuration thread: start and stop do nothing
// until the thread itself is built here.
#pragma once

namespace km {
namespace KMNet {

// True: nothing to start.
bool Start();
// True: nothing to stop.
bool Stop();

}  // namespace KMNet
}  // namespace km

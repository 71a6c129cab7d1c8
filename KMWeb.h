// Stand-in of the web server: start, stop and the accept step do nothing
// until the server itself is built here.
#pragma once

namespace km {
namespace KMWeb {

// False: no server listens.
bool Start();
void Stop();
// The accept step of the main frame's web timer.
void Poll();

}  // namespace KMWeb
}  // namespace km

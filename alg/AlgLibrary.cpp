/*
 * Bodies for the library's hooks, each doing no work: they keep no state, so call order does not
 * matter, and the one pointer passed in comes back unchanged.
 */
#include "alg/AlgLibrary.h"

namespace km {

void AlgLibraryOpen() {}
void AlgLibraryClose() {}
int AlgLibraryReset() { return 0; }
int AlgLibraryStatus() { return 0; }
int AlgLibraryLastError() { return 0; }
bool AlgLibraryBusy() { return false; }
bool AlgLibraryHasAccelerator() { return false; }
void* AlgPassThrough(void* data) { return data; }

bool AlgLibrarySession::Configure(int, int) { return true; }
int AlgLibrarySession::PendingJobs() const { return 0; }
void AlgLibrarySession::SetOption(int) {}
IPString AlgLibrarySession::Describe(int) const { return IPString(); }

}  // namespace km

// Entry points at the head of the algorithm library that take no action:
// hooks a front end may call around the library's work. Each has a fixed
// result.
#pragma once

#include "alg/IPString.h"

namespace km {

void AlgLibraryOpen();
void AlgLibraryClose();
int AlgLibraryReset();            // 0
int AlgLibraryStatus();           // 0
int AlgLibraryLastError();        // 0
bool AlgLibraryBusy();            // false
bool AlgLibraryHasAccelerator();  // false
void* AlgPassThrough(void* data);  // data

class AlgLibrarySession {
 public:
  virtual ~AlgLibrarySession() = default;
  bool Configure(int option, int value);  // true
  int PendingJobs() const;                // 0
  void SetOption(int option);
  IPString Describe(int item) const;      // empty
};

}  // namespace km

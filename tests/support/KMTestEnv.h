// Shared set-up of the test programs' main functions.
#pragma once

namespace km {
namespace test {

// Installs the assert handler that fails the running test and routes the
// toolkit's log into the diagnostic log.
void InstallToolkitHooks();
// True when the program was only asked to list its tests.
bool ListingOnly(int argc, char** argv);

}  // namespace test
}  // namespace km

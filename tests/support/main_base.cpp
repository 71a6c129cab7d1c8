// main of the test programs that need no display.
#include <gtest/gtest.h>

#include <cstdio>

#include <wx/init.h>

#include "KMTestEnv.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wxInitializer initializer(argc, argv);
  if (!initializer.IsOk()) {
    fprintf(stderr, "the toolkit cannot be initialised\n");
    return 1;
  }
  km::test::InstallToolkitHooks();
  return RUN_ALL_TESTS();
}

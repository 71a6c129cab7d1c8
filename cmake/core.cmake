# km_core: diagnostic log, clock, helpers, platform hooks, OS layer, worker
# threads and locks, XML access, program-wide values.
add_library(km_core STATIC
  KMLog.cpp
  KMClock.cpp
  KMDefine.cpp
  KMPlatform.cpp
  KMOs.cpp
  KMThread.cpp
  KMXml.cpp
  KMGlobals.cpp
  ui/KMShellValues.cpp
)
km_target_defaults(km_core)
target_link_libraries(km_core PUBLIC km_wx_base PkgConfig::TINYXML Threads::Threads)

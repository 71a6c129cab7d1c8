km_add_test(NAME test_core
  SOURCES
    KMLogTest.cpp
    KMDefineTest.cpp
    KMOsTest.cpp
    KMThreadTest.cpp
    KMXmlTest.cpp
    KMGlobalsTest.cpp
  LIBS km_core PkgConfig::TINYXML)

km_add_fuzzer(NAME fuzz_xml SOURCES fuzz/fuzz_xml.cpp LIBS km_core)

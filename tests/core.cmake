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

km_add_test(NAME test_harness SOURCES support/HarnessTest.cpp LIBS km_core)
km_add_test(NAME test_harness_gui SOURCES support/HarnessGuiTest.cpp LIBS km_core km_wx_core GUI)

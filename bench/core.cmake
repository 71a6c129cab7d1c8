km_add_bench(NAME bench_xml SOURCES core/XmlBench.cpp LIBS km_core PkgConfig::TINYXML)

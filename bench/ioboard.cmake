km_add_bench(NAME bench_ioboard SOURCES ioboard/StatusPollBench.cpp LIBS km_device)

km_add_bench(NAME bench_camera SOURCES camera/CameraBench.cpp LIBS km_device)

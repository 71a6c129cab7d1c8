km_add_test(NAME test_image
  SOURCES
    image/ImageTest.cpp
    image/ImageConvTest.cpp
    image/ImageOpsTest.cpp
    image/ToolkitBridgeTest.cpp
  LIBS km_image)

# Image files: the handler list and dispatch, the handlers, drawing.
km_add_test(NAME test_image_files
  SOURCES
    image/ImageDispatchTest.cpp
    image/BmpCcdHandlerTest.cpp
    image/ImageStreamsTest.cpp
  LIBS km_image km_testing)
km_add_test(NAME test_image_tiff
  SOURCES
    image/TiffHandlerTest.cpp
  LIBS km_image km_testing PkgConfig::LIBTIFF)
km_add_test(NAME test_image_jpeg
  SOURCES
    image/JpegHandlerTest.cpp
  LIBS km_image km_testing)
km_add_test(NAME test_image_draw
  SOURCES
    image/DrawImageTest.cpp
  LIBS km_image km_testing
  GUI)

km_add_fuzzer(NAME fuzz_tiff SOURCES fuzz/fuzz_tiff.cpp LIBS km_image)
km_add_fuzzer(NAME fuzz_jpeg SOURCES fuzz/fuzz_jpeg.cpp LIBS km_image)
km_add_fuzzer(NAME fuzz_ccd SOURCES fuzz/fuzz_ccd.cpp LIBS km_image)
km_add_fuzzer(NAME fuzz_image_stream SOURCES fuzz/fuzz_image_stream.cpp LIBS km_image)

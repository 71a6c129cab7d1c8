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

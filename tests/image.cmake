km_add_test(NAME test_image
  SOURCES
    image/ImageTest.cpp
    image/ImageConvTest.cpp
    image/ImageOpsTest.cpp
    image/ToolkitBridgeTest.cpp
  LIBS km_image)

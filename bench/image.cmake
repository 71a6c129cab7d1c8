# OpenCV's imgproc is the baseline of the image benchmark only; the program
# never links it. Debian's libopencv-imgproc-dev ships no pkg-config file, so
# the headers and libraries are looked up directly when pkg-config fails.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OPENCV QUIET IMPORTED_TARGET opencv4)
if(OPENCV_FOUND)
  set(KM_OPENCV_LIBS PkgConfig::OPENCV)
else()
  find_path(KM_OPENCV_INCLUDE opencv2/imgproc.hpp PATH_SUFFIXES opencv4)
  find_library(KM_OPENCV_IMGPROC opencv_imgproc)
  find_library(KM_OPENCV_CORE opencv_core)
  if(KM_OPENCV_INCLUDE AND KM_OPENCV_IMGPROC AND KM_OPENCV_CORE)
    add_library(km_bench_opencv INTERFACE)
    target_include_directories(km_bench_opencv SYSTEM INTERFACE ${KM_OPENCV_INCLUDE})
    target_link_libraries(km_bench_opencv INTERFACE ${KM_OPENCV_IMGPROC} ${KM_OPENCV_CORE})
    set(KM_OPENCV_LIBS km_bench_opencv)
  endif()
endif()

if(KM_OPENCV_LIBS)
  km_add_bench(NAME bench_image SOURCES image/ImageBench.cpp LIBS km_image ${KM_OPENCV_LIBS})
else()
  message(WARNING "OpenCV imgproc not found (libopencv-imgproc-dev): bench_image is not built")
endif()

# Image files against plain file I/O and libjpeg-turbo on its own.
km_add_bench(NAME bench_image_files SOURCES image/ImageFileBench.cpp LIBS km_image JPEG::JPEG)

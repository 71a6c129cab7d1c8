# Libraries of the program, all from Debian (scripts/deps.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
# wxWidgets_DEFINITIONS and flags as interface targets, so that each library
# links only the part of the toolkit it needs.
add_library(km_wx_base INTERFACE)
add_library(km_wx_core INTERFACE)
# One set of compile flags for both: "--cxxflags base" would define
# wxUSE_GUI=0, which breaks every target that also uses the GUI part.
execute_process(COMMAND ${wxWidgets_CONFIG_EXECUTABLE} --cxxflags base,core
  OUTPUT_VARIABLE _wx_base_cflags OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${wxWidgets_CONFIG_EXECUTABLE} --libs base
  OUTPUT_VARIABLE _wx_base_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${wxWidgets_CONFIG_EXECUTABLE} --cxxflags base,core
  OUTPUT_VARIABLE _wx_core_cflags OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${wxWidgets_CONFIG_EXECUTABLE} --libs base,core
  OUTPUT_VARIABLE _wx_core_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(_wx_base_cflags UNIX_COMMAND "${_wx_base_cflags}")
separate_arguments(_wx_base_libs UNIX_COMMAND "${_wx_base_libs}")
separate_arguments(_wx_core_cflags UNIX_COMMAND "${_wx_core_cflags}")
separate_arguments(_wx_core_libs UNIX_COMMAND "${_wx_core_libs}")
# Toolkit headers are system headers: their warnings are not ours.
foreach(_t base core)
  set(_flags ${_wx_${_t}_cflags})
  set(_incs)
  set(_opts)
  foreach(_f ${_flags})
    if(_f MATCHES "^-I(.*)")
      list(APPEND _incs ${CMAKE_MATCH_1})
    else()
      list(APPEND _opts ${_f})
    endif()
  endforeach()
  target_include_directories(km_wx_${_t} SYSTEM INTERFACE ${_incs})
  target_compile_options(km_wx_${_t} INTERFACE ${_opts})
  target_link_libraries(km_wx_${_t} INTERFACE ${_wx_${_t}_libs})
  # No silent wxString -> const char* conversion: narrow text is always asked
  # for explicitly (utf8_str()), so a wxString never slips into varargs.
  target_compile_definitions(km_wx_${_t} INTERFACE wxNO_UNSAFE_WXSTRING_CONV)
endforeach()

pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb)
find_package(JPEG REQUIRED)
# The update package: MD5 digests and the gzip tar reader.
pkg_check_modules(LIBMD REQUIRED IMPORTED_TARGET libmd)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
# The X11 client library and GTK itself: the tests read the screen and wait
# for the display through them.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET GLOBAL x11)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET GLOBAL gtk+-3.0)

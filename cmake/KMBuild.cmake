# Compiler settings shared by every target of the project.
set(KM_WARNINGS -Wall -Wextra)
if(KM_WERROR)
  list(APPEND KM_WARNINGS -Werror)
endif()
# No fused multiply-add, no fast-math: results must match bit for bit.
add_compile_options(-ffp-contract=off)

if(KM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KM_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# km_target_defaults(target): warnings and include path of our own code.
function(km_target_defaults target)
  target_compile_options(${target} PRIVATE ${KM_WARNINGS})
endfunction()

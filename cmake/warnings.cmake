# Warnings apply to our own targets only; generated and third-party code is compiled without them.
option(TAVELO_WERROR "Treat warnings as errors" OFF)
option(TAVELO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

function(tavelo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  # g++ 12 at -O2/-O3 reports -Wrestrict on inlined std::string concatenation that cannot overlap
  # (GCC bug 105329); without this, optimised builds fail on correct code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(TAVELO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(TAVELO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

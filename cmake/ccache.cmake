# Compiler cache: a fresh clone (CI) or a second work tree of the same sources compiles only what
# changed. Paths are taken relative to the source tree and the build folder is left out of the
# hash, so two checkouts in different folders share one cache.
find_program(TAVELO_CCACHE ccache)
if(TAVELO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(launcher env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime "${TAVELO_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

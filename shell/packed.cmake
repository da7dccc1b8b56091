# The packed interface: ui/ sources -> `npm run build` -> ui/dist -> tavelo-pack -> a C++ table.
# Any change under ui/ rebuilds the table and so the shell.
#
# Targets: tavelo_ui_table (the generated table), tavelo_packed_files (lookup and serving),
# their tests (label `shell`) and the packing benchmark.

get_filename_component(tavelo_repo_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(tavelo_ui_dir "${tavelo_repo_dir}/ui")
set(tavelo_packed_gen_dir "${CMAKE_CURRENT_BINARY_DIR}/generated")
set(tavelo_packed_ui_cpp "${tavelo_packed_gen_dir}/packed_ui.cpp")

set(TAVELO_UI_DIST "" CACHE PATH
  "Pack this prebuilt interface directory instead of building ui/ (for working on the shell without the interface)")

pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)

# --- ui/ sources -> ui/dist -------------------------------------------------------------------

if(TAVELO_UI_DIST)
  get_filename_component(tavelo_packed_dist "${TAVELO_UI_DIST}" ABSOLUTE)
  set(tavelo_packed_dist_ready "")
  message(STATUS "Packing the prebuilt interface in ${tavelo_packed_dist}")
elseif(EXISTS "${tavelo_ui_dir}/package.json")
  set(tavelo_packed_dist "${tavelo_ui_dir}/dist")
  set(tavelo_packed_dist_ready "${CMAKE_CURRENT_BINARY_DIR}/ui-build.stamp")
  find_program(TAVELO_NPM npm REQUIRED)

  # Globbed per folder so that node_modules (tens of thousands of files) is never walked:
  # CONFIGURE_DEPENDS repeats every glob on each build. The top-level glob also lists folders,
  # so a new folder under ui/ reconfigures and is picked up.
  file(GLOB tavelo_ui_top CONFIGURE_DEPENDS LIST_DIRECTORIES true "${tavelo_ui_dir}/*" "${tavelo_ui_dir}/.env*")
  set(tavelo_ui_sources "")
  foreach(tavelo_ui_entry IN LISTS tavelo_ui_top)
    get_filename_component(tavelo_ui_name "${tavelo_ui_entry}" NAME)
    if(tavelo_ui_name MATCHES "^(node_modules|dist|coverage)$")
      continue()
    elseif(IS_DIRECTORY "${tavelo_ui_entry}")
      file(GLOB_RECURSE tavelo_ui_folder_files CONFIGURE_DEPENDS "${tavelo_ui_entry}/*")
      list(APPEND tavelo_ui_sources ${tavelo_ui_folder_files})
    else()
      list(APPEND tavelo_ui_sources "${tavelo_ui_entry}")
    endif()
  endforeach()
  # Tests and editor leftovers never change the build output.
  list(FILTER tavelo_ui_sources EXCLUDE REGEX "\\.(test|spec)\\.[cm]?[jt]sx?$|~$|\\.swp$|/README[^/]*$")

  # The backend URL is compiled into the interface: a changed setting must rebuild it too.
  file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/ui-backend-url.txt" CONTENT "${TAVELO_BACKEND_URL}\n")

  add_custom_command(
    OUTPUT "${tavelo_packed_dist_ready}"
    COMMAND "${CMAKE_COMMAND}" -E env "TAVELO_BACKEND_URL=${TAVELO_BACKEND_URL}" "${TAVELO_NPM}" run build
    COMMAND "${CMAKE_COMMAND}" -E touch "${tavelo_packed_dist_ready}"
    DEPENDS ${tavelo_ui_sources} "${CMAKE_CURRENT_BINARY_DIR}/ui-backend-url.txt"
    WORKING_DIRECTORY "${tavelo_ui_dir}"
    COMMENT "Building the interface (npm run build in ui/)"
    USES_TERMINAL
    VERBATIM)
else()
  message(FATAL_ERROR "ui/package.json is missing, so the interface cannot be built for packing. "
    "Set -DTAVELO_UI_DIST=<dir> to pack a prebuilt interface instead.")
endif()

# --- ui/dist -> generated table ----------------------------------------------------------------

# The depfile names every packed file and folder, so edits straight to the build output repack too.
add_custom_command(
  OUTPUT "${tavelo_packed_ui_cpp}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${tavelo_packed_gen_dir}"
  COMMAND tavelo-pack "${tavelo_packed_dist}" "${tavelo_packed_ui_cpp}" --depfile "${tavelo_packed_ui_cpp}.d"
  DEPENDS tavelo-pack ${tavelo_packed_dist_ready}
  DEPFILE "${tavelo_packed_ui_cpp}.d"
  COMMENT "Packing the interface into the shell (Brotli quality 11)"
  VERBATIM)

# Generated code gets no warning flags.
add_library(tavelo_ui_table STATIC "${tavelo_packed_ui_cpp}")
target_include_directories(tavelo_ui_table PUBLIC "${CMAKE_CURRENT_LIST_DIR}/src")

add_library(tavelo_packed_files STATIC
  "${CMAKE_CURRENT_LIST_DIR}/src/packed_files.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/src/url_percent_decode.cpp")
target_include_directories(tavelo_packed_files PUBLIC "${CMAKE_CURRENT_LIST_DIR}/src")
target_link_libraries(tavelo_packed_files PRIVATE PkgConfig::BROTLIDEC)
tavelo_warnings(tavelo_packed_files)

# --- tests -------------------------------------------------------------------------------------

find_package(GTest REQUIRED)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)

add_executable(packed_files_test "${CMAKE_CURRENT_LIST_DIR}/tests/packed_files_test.cpp")
target_link_libraries(packed_files_test PRIVATE tavelo_packed_files PkgConfig::BROTLIENC GTest::gtest_main)
tavelo_warnings(packed_files_test)
add_test(NAME packed_files COMMAND packed_files_test)

find_program(TAVELO_BROTLI_TOOL brotli REQUIRED)
add_executable(pack_round_trip_test "${CMAKE_CURRENT_LIST_DIR}/tests/pack_round_trip_test.cpp")
find_package(fmt REQUIRED)
target_link_libraries(pack_round_trip_test PRIVATE tavelo_packed_files tavelo_ui_table fmt::fmt GTest::gtest_main)
target_compile_definitions(pack_round_trip_test PRIVATE
  "TAVELO_PACKED_DIST=\"${tavelo_packed_dist}\""
  "TAVELO_BROTLI_TOOL=\"${TAVELO_BROTLI_TOOL}\"")
tavelo_warnings(pack_round_trip_test)
add_test(NAME pack_round_trip COMMAND pack_round_trip_test)

add_executable(pack_tool_test "${CMAKE_CURRENT_LIST_DIR}/tests/pack_tool_test.cpp")
target_link_libraries(pack_tool_test PRIVATE GTest::gtest_main)
target_compile_definitions(pack_tool_test PRIVATE "TAVELO_PACK_TOOL=\"$<TARGET_FILE:tavelo-pack>\"")
add_dependencies(pack_tool_test tavelo-pack)
tavelo_warnings(pack_tool_test)
add_test(NAME pack_tool COMMAND pack_tool_test)

set_tests_properties(packed_files pack_round_trip pack_tool PROPERTIES LABELS shell TIMEOUT 120)

# --- benchmark -----------------------------------------------------------------------------------

add_subdirectory("${tavelo_repo_dir}/bench/pack" "${CMAKE_BINARY_DIR}/bench/pack")

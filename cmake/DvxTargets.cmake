# Shared helpers for every target of the project.

set_property(GLOBAL PROPERTY DVX_ENGINE_TARGETS "")

# Warnings for the project's own code.
function(dvx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(DVX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

include(DvxLayers)

# dvx_use_linker(<name>): links everything with the named linker when the compiler can use it.
function(dvx_use_linker name)
  if(NOT name)
    return()
  endif()
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=${name} DVX_LINKER_${name}_WORKS)
  if(DVX_LINKER_${name}_WORKS)
    add_link_options(-fuse-ld=${name})
  else()
    message(STATUS "Linker ${name} not usable here; the compiler's default links")
  endif()
endfunction()

# dvx_pch_host(<name> HEADERS ... LIBS ...): an object library that only precompiles the headers
# a group of test programs shares; dvx_add_test makes them reuse it. It is compiled as those
# programs are (position-independent executable code), since GCC ignores a precompiled header
# made with other settings, and with the libraries whose definitions the programs see.
function(dvx_pch_host name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS" ${ARGN})
  if(NOT DVX_PCH_TESTS)
    return()
  endif()
  set(anchor ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${anchor} CONTENT "// Holds the precompiled headers of the tests.\n")
  add_library(${name} OBJECT ${anchor})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${name} PRIVATE -fPIE)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  dvx_warnings(${name})
endfunction()

# dvx_engine_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A library of the Qt-free engine. It sees only the layers its folder may use (DvxLayers); those
# who link it do not inherit them.
function(dvx_engine_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  get_filename_component(layer ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  dvx_layer_root(${layer} root)
  target_include_directories(${name} PRIVATE ${root})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  dvx_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY DVX_ENGINE_TARGETS ${name})
endfunction()

# dvx_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT seconds] [UI])
# One executable per group of related cases, registered with CTest. Tests without UI carry the
# label "engine" and also run in the sanitizer build.
function(dvx_add_test name)
  cmake_parse_arguments(ARG "UI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_UI)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} dvx_ui_test_main)
    set(pch dvx_ui_test_pch)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} dvx_test_support GTest::gtest_main)
    set(pch dvx_test_pch)
  endif()
  dvx_warnings(${name})
  if(TARGET ${pch})
    target_precompile_headers(${name} REUSE_FROM ${pch})
    # With the standard headers precompiled GCC 12 no longer treats its inlined std::string copies
    # as system code and reports its known false bounds warnings there (PR 105329); the
    # libraries and programs under test keep them.
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set(labels ${ARG_LABELS})
  if(ARG_UI)
    list(APPEND labels ui)
    set_property(TEST ${name} PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  else()
    list(APPEND labels engine)
    set_property(GLOBAL APPEND PROPERTY DVX_ENGINE_TARGETS ${name})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT})
endfunction()

# The engine must build and link without Qt; fail the configuration if any engine target pulls
# it in.
function(dvx_check_engine_is_qt_free)
  get_property(targets GLOBAL PROPERTY DVX_ENGINE_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(libs ${t} LINK_LIBRARIES)
    get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
    foreach(lib IN LISTS libs ilibs)
      if(lib MATCHES "^Qt[0-9]*::")
        message(FATAL_ERROR "Engine target ${t} links ${lib}; the engine must stay free of Qt")
      endif()
    endforeach()
  endforeach()
endfunction()

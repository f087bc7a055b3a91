# Fails when a source file includes from a layer above its own. Each layer may include itself and
# the layers below it: core <- store <- transport <- exchange <- sync <- cli/ui; the reference
# server stands beside them and includes only its own files.
# Run as a script: cmake -DDVX_SOURCE_DIR=<project> -P CheckLayers.cmake
# or include()d from the project, with PROJECT_SOURCE_DIR set.

cmake_policy(SET CMP0057 NEW)

if(NOT DVX_SOURCE_DIR)
  set(DVX_SOURCE_DIR ${PROJECT_SOURCE_DIR})
endif()

# folder -> layers (include roots) it may use
set(dvx_allowed_core core)
set(dvx_allowed_store core store)
set(dvx_allowed_transport core store transport)
set(dvx_allowed_exchange core store transport exchange)
set(dvx_allowed_sync core store transport exchange sync)
set(dvx_allowed_app core store transport exchange sync app)
set(dvx_allowed_cli core store transport exchange sync app cli)
# the Qt front end's own folders are include roots of their own
set(dvx_allowed_ui core store transport exchange sync app shell widgets workspace settings)
set(dvx_allowed_server server)

set(dvx_layer_violations "")
foreach(layer core store transport exchange sync app cli ui server)
  if(layer STREQUAL "server")
    set(dir ${DVX_SOURCE_DIR}/server)
  else()
    set(dir ${DVX_SOURCE_DIR}/src/${layer})
  endif()
  file(GLOB_RECURSE files ${dir}/*.h ${dir}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z_]+)/.*" "\\1" root "${line}")
      if(NOT root IN_LIST dvx_allowed_${layer})
        file(RELATIVE_PATH shown ${DVX_SOURCE_DIR} ${file})
        list(APPEND dvx_layer_violations "${shown}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(dvx_layer_violations)
  list(JOIN dvx_layer_violations "\n  " shown)
  message(FATAL_ERROR "Includes that run up the layers (core <- store <- transport <- exchange <- sync <- cli/ui):\n  ${shown}")
endif()

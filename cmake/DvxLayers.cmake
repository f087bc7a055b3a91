# What each layer may include, made visible to the compiler: a layer's include root is a folder of
# links to exactly the folders it may use, so an include that runs up the layers names a file the
# compiler cannot find. The front ends see the application floor and the class library only; the
# engine's records they share live in core.
#
#   core <- store <- transport <- exchange <- sync <- app <- cli, ui
#
# The reference server stands beside them and sees only its own folder. Tests and benchmarks see
# everything (src/), since they reach into every layer on purpose.

set(DVX_LAYER_core core)
set(DVX_LAYER_store core store)
set(DVX_LAYER_transport core store transport)
set(DVX_LAYER_exchange core store transport exchange)
set(DVX_LAYER_sync core store transport exchange sync)
set(DVX_LAYER_app core store transport exchange sync app)
set(DVX_LAYER_cli core app cli)
set(DVX_LAYER_ui core app)
set(DVX_LAYER_server server)

# dvx_layer_root(<layer> <out-var>): the include root of a layer, made at configure time.
function(dvx_layer_root layer out)
  if(NOT DEFINED DVX_LAYER_${layer})
    message(FATAL_ERROR "No such layer: ${layer}")
  endif()
  set(root ${PROJECT_BINARY_DIR}/layers/${layer})
  file(MAKE_DIRECTORY ${root})
  # A build folder made under an older rule may hold links the layer has lost since.
  file(GLOB present RELATIVE ${root} ${root}/*)
  foreach(entry IN LISTS present)
    if(NOT entry IN_LIST DVX_LAYER_${layer})
      file(REMOVE ${root}/${entry})
    endif()
  endforeach()
  foreach(dir IN LISTS DVX_LAYER_${layer})
    if(dir STREQUAL "server")
      set(target ${PROJECT_SOURCE_DIR}/server)
    else()
      set(target ${PROJECT_SOURCE_DIR}/src/${dir})
    endif()
    if(NOT IS_SYMLINK ${root}/${dir})
      file(CREATE_LINK ${target} ${root}/${dir} SYMBOLIC)
    endif()
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

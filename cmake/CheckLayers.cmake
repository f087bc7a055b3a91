# What the compiler cannot see of the layering (DvxLayers.cmake makes it see the rest): the ranks
# of the window's own folders, which share one include root; an include that climbs out of its
# folder with ".."; and the same rules for the <...> form and every header extension.
#
#   core <- store <- transport <- exchange <- sync <- app <- cli, ui
#   inside ui: widgets <- settings, workspace <- shell (settings and workspace apart)
#
# The reference server includes only its own files.
# Run as a script: cmake -DDVX_SOURCE_DIR=<project> -P CheckLayers.cmake
# or include()d from the project, with PROJECT_SOURCE_DIR set.

cmake_policy(SET CMP0057 NEW)

if(NOT DVX_SOURCE_DIR)
  set(DVX_SOURCE_DIR ${PROJECT_SOURCE_DIR})
endif()

# folder -> the include roots it may use
set(dvx_allowed_core core)
set(dvx_allowed_store core store)
set(dvx_allowed_transport core store transport)
set(dvx_allowed_exchange core store transport exchange)
set(dvx_allowed_sync core store transport exchange sync)
set(dvx_allowed_app core store transport exchange sync app)
set(dvx_allowed_cli core app cli)
set(dvx_allowed_ui/widgets core app widgets)
set(dvx_allowed_ui/settings core app widgets settings)
set(dvx_allowed_ui/workspace core app widgets workspace)
set(dvx_allowed_ui/shell core app widgets settings workspace shell)
set(dvx_allowed_server server)
set(dvx_folders core store transport exchange sync app cli ui/widgets ui/settings ui/workspace ui/shell server)
# Every folder name an include could start with; anything else is a system or library header.
set(dvx_roots core store transport exchange sync app cli ui widgets settings workspace shell server src)
set(dvx_extensions c cc cpp cxx h hh hpp hxx inl ipp tcc)

set(dvx_layer_violations "")
foreach(folder IN LISTS dvx_folders)
  if(folder STREQUAL "server")
    set(dir ${DVX_SOURCE_DIR}/server)
  else()
    set(dir ${DVX_SOURCE_DIR}/src/${folder})
  endif()
  set(globs "")
  foreach(ext IN LISTS dvx_extensions)
    list(APPEND globs ${dir}/*.${ext})
  endforeach()
  file(GLOB_RECURSE files ${globs})
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" path "${line}")
      string(REGEX REPLACE "/.*" "" root "${path}")
      set(bad FALSE)
      if(path MATCHES "(^|/)\\.\\.(/|$)")
        set(bad TRUE)  # climbs out of its folder, whatever it names
      elseif(path MATCHES "/" AND root IN_LIST dvx_roots AND NOT root IN_LIST dvx_allowed_${folder})
        set(bad TRUE)
      endif()
      if(bad)
        file(RELATIVE_PATH shown ${DVX_SOURCE_DIR} ${file})
        list(APPEND dvx_layer_violations "${shown}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(dvx_layer_violations)
  list(JOIN dvx_layer_violations "\n  " shown)
  message(FATAL_ERROR "Includes that run up the layers (core <- store <- transport <- exchange <- sync <- app <- cli/ui; "
                      "in ui: widgets <- settings, workspace <- shell) or out of their folder:\n  ${shown}")
endif()

# The program is built in layers, each one static library linked only downward:
#
#   platform -> link -> engine -> protocol -> run-time -> panels -> contract
#            -> features (settings, registers, ...) -> shell -> frontends
#
# The operator's language (platform/i18n.h: tr, trc, format) sits in the lowest
# layer, so that every layer above can mark and translate its texts; the
# run-time, which otherwise stands on its own, links the platform for it. The
# catalogue lookup behind it (platform/i18n_catalogue.h) is the platform's own.
#
# A layer sees the headers of its own folders and of the layers it links, and
# nothing else: its include folder holds a forwarding header (one line that
# includes the source header by its full path) for each header of its own
# source folders only, and the folders of lower layers come with linking them.
# Forwarding headers rather than symbolic links, so that the same build works
# where links need rights of their own (Windows). An include against the
# layering (the engine including a feature, a feature including the shell) is
# then a missing header, and the build fails instead of growing a cycle silently.
#
# A layer's internal headers (the engine's thread state, the link's port session)
# are for its own sources only: its exported include folder then forwards the
# public headers alone, and a second, private include folder forwards all of
# them for the layer's own sources.
#
# wirak_layer(NAME FOLDERS folder... [SOURCES file...] [INTERNAL header...]
#             [DEPENDS target...])
#   FOLDERS  the source folders, relative to the project, whose headers the layer
#            offers ("engine", "runtime"); sources are relative to the first
#   INTERNAL headers of the first folder that only the layer itself includes
#   DEPENDS  the lower layers (and system libraries) it builds on
function(wirak_layer name)
  cmake_parse_arguments(L "" "" "FOLDERS;SOURCES;INTERNAL;DEPENDS" ${ARGN})
  set(include_dir ${CMAKE_BINARY_DIR}/layers/${name})
  set(own_dir ${CMAKE_BINARY_DIR}/layers/${name}-own)
  list(GET L_FOLDERS 0 home)
  foreach(folder ${L_FOLDERS})
    if(folder STREQUAL home AND L_INTERNAL)
      wirak_link_public_headers(${folder} ${include_dir} "${L_INTERNAL}")
      wirak_link_folder(${folder} ${own_dir})
    else()
      wirak_link_folder(${folder} ${include_dir})
    endif()
  endforeach()
  set(sources)
  foreach(source ${L_SOURCES})
    list(APPEND sources ${CMAKE_SOURCE_DIR}/${home}/${source})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${include_dir})
    if(L_INTERNAL)
      target_include_directories(${name} PRIVATE ${own_dir})
    endif()
    target_link_libraries(${name} PUBLIC ${L_DEPENDS})
    wirak_target_options(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_dir})
    target_link_libraries(${name} INTERFACE ${L_DEPENDS})
  endif()
endfunction()

# dir/folder gets a forwarding header for each header of the source folder and
# its subfolders; a header added later appears at the next configuration, one
# removed goes with it. (A folder of links left by an earlier build is replaced.)
function(wirak_link_folder folder dir)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${folder}
       ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  wirak_forward_headers(${folder} ${dir} "${headers}")
endfunction()

# dir/folder forwards the headers of the source folder and its subfolders but
# the internal ones.
function(wirak_link_public_headers folder dir internal)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${folder}
       ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  foreach(internal_header ${internal})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${folder}/${internal_header})
      message(FATAL_ERROR "${folder}/${internal_header}: no such internal header")
    endif()
  endforeach()
  list(REMOVE_ITEM headers ${internal})
  wirak_forward_headers(${folder} ${dir} "${headers}")
endfunction()

# Writes dir/folder/<header> for each header (relative to the source folder),
# each only when its text changes, so a configuration rebuilds nothing; removes
# whatever else the folder holds.
function(wirak_forward_headers folder dir headers)
  set(out ${dir}/${folder})
  # A link must go before anything is written, or the write would go through it
  # into the sources.
  if(IS_SYMLINK ${out})
    file(REMOVE ${out})
  endif()
  file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE ${out} ${out}/*)
  foreach(old ${present})
    if(IS_SYMLINK ${out}/${old} OR NOT old IN_LIST headers)
      file(REMOVE ${out}/${old})
    endif()
  endforeach()
  foreach(header ${headers})
    file(CONFIGURE OUTPUT ${out}/${header}
         CONTENT "#include \"${CMAKE_SOURCE_DIR}/${folder}/${header}\"\n" @ONLY)
  endforeach()
endfunction()

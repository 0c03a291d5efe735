# The program is built in layers, each one static library linked only downward:
#
#   platform -> link -> engine -> protocol -> run-time -> panels -> contract
#            -> features (settings, registers, ...) -> shell -> frontends
#
# A layer sees the headers of its own folders and of the layers it links, and
# nothing else: its include folder holds links to its own source folders only,
# and the folders of lower layers come with linking them. An include against the
# layering (the engine including a feature, a feature including the shell) is
# then a missing header, and the build fails instead of growing a cycle silently.
#
# wirak_layer(NAME FOLDERS folder... [SOURCES file...] [DEPENDS target...])
#   FOLDERS  the source folders, relative to the project, whose headers the layer
#            offers ("engine", "runtime"); sources are relative to the first
#   DEPENDS  the lower layers (and system libraries) it builds on
function(wirak_layer name)
  cmake_parse_arguments(L "" "" "FOLDERS;SOURCES;DEPENDS" ${ARGN})
  set(include_dir ${CMAKE_BINARY_DIR}/layers/${name})
  foreach(folder ${L_FOLDERS})
    get_filename_component(parent ${include_dir}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${include_dir}/${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${include_dir}/${folder} SYMBOLIC)
    endif()
  endforeach()
  list(GET L_FOLDERS 0 home)
  set(sources)
  foreach(source ${L_SOURCES})
    list(APPEND sources ${CMAKE_SOURCE_DIR}/${home}/${source})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${include_dir})
    target_link_libraries(${name} PUBLIC ${L_DEPENDS})
    wirak_target_options(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_dir})
    target_link_libraries(${name} INTERFACE ${L_DEPENDS})
  endif()
endfunction()

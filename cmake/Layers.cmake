# Each layer of the program has an include root of its own in the build tree: a folder holding a
# link per source folder of the layer (include/platform/platform -> src/platform), so that
# "platform/shell.h" reads the same everywhere. A layer's targets give only that root as their
# include folder, and a target sees the headers of its own layer and of the layers it links; a
# header of a layer above is not found.

# gamebox_layer(TARGET LAYER FOLDER...): TARGET belongs to LAYER, whose headers are in the FOLDERs
# under src. The targets of one layer name the same folders.
function(gamebox_layer target layer)
  set(root ${CMAKE_BINARY_DIR}/include/${layer})
  file(MAKE_DIRECTORY ${root})
  foreach(folder IN LISTS ARGN)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

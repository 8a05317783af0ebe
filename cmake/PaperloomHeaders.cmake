# Headers are included by their path from the repository root ("pdf/PdfDoc.h"), yet no target
# sees the whole root: each target gets an include folder of its own, include/<target>/ in the
# build tree, holding links to its own headers only. An #include therefore compiles only in a
# target that links the target providing the header (directly, or through a PUBLIC edge).
#
# paperloom_headers(<target> FOLDER <folder> [EXCLUDE <header>...] [PRIVATE])
#   offers every header directly in <folder> (not in its subfolders, which belong to targets of
#   their own), except the excluded ones, which another target offers;
# paperloom_headers(<target> FILES <header>... [PRIVATE])
#   offers the headers named;
# paperloom_headers(<target> TREE <folder>)
#   offers everything below <folder> (the test helpers, which tests in every folder share).
# Paths are relative to the repository root. The headers are INTERFACE for an interface
# library, PRIVATE when asked (a shared library loaded at run time, which nothing links), else
# PUBLIC. A header added to a folder is picked up at the next build.
function(paperloom_headers target)
  cmake_parse_arguments(ARG "PRIVATE" "FOLDER;TREE" "EXCLUDE;FILES" ${ARGN})
  set(headers ${ARG_FILES} ${ARG_TREE})
  if(ARG_FOLDER)
    file(GLOB found CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
         ${PROJECT_SOURCE_DIR}/${ARG_FOLDER}/*.h)
    if(ARG_EXCLUDE)
      list(REMOVE_ITEM found ${ARG_EXCLUDE})
    endif()
    list(APPEND headers ${found})
  endif()

  set(root ${PROJECT_BINARY_DIR}/include/${target})
  # Links left from an earlier configuration would offer headers that moved elsewhere.
  file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
  foreach(header ${staged})
    if(IS_SYMLINK ${root}/${header} AND NOT header IN_LIST headers)
      file(REMOVE ${root}/${header})
    endif()
  endforeach()
  foreach(header ${headers})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "paperloom_headers(${target}): ${header} does not exist")
    endif()
    get_filename_component(folder ${root}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC COPY_ON_ERROR)
  endforeach()

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  elseif(ARG_PRIVATE)
    set(scope PRIVATE)
  else()
    set(scope PUBLIC)
  endif()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()

# The folder where paperloom_headers() stages the headers of <target>; generated headers of the
# target are written there too.
function(paperloom_header_folder target out)
  set(${out} ${PROJECT_BINARY_DIR}/include/${target} PARENT_SCOPE)
endfunction()

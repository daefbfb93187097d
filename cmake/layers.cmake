# The layers: the include roots that keep each library to the headers it may see, and the rules
# of the one declared order of the libraries (AERO_FLOORS and AERO_ADAPTERS in CMakeLists.txt).
# The configure checks every library with them (aero_check_layers), and the include and layer
# checks of tests/ read them too, in script mode.
#
# AERO_FLOORS lists the floors, lowest first; each floor is one library or several separated
# by blanks ("widgets app"). Library L may link library M, and include its headers, only when
# M stands on a lower floor than L and is not one of AERO_ADAPTERS: a library sees nothing of
# the libraries beside it or above it, and no library sees an adapter. The program, the tools
# and the tests stand above every floor. Library L's sources are those of src/L/.

# Each library sees its own headers and those of the libraries it links, and no others: its
# include root is a directory of the build tree holding only a link to its own folder, at the
# place that keeps include paths such as "seams/terminal.h". A header of a higher layer is
# then not found from a lower one. (A quoted include is also looked up beside the including
# file, so tests/include_check.cmake keeps ".." out of every include in src/.)
# Every header of a layer is also compiled in that layer alone (one generated file including
# them all), so a header that only the layers above include is checked as well.
function(aero_include_root target scope)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  set(check "")
  foreach(folder IN LISTS ARGN)
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src
         ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
    foreach(header IN LISTS headers)
      string(APPEND check "#include \"${header}\"\n")
    endforeach()
  endforeach()
  target_include_directories(${target} ${scope} ${root})
  set(check_file ${PROJECT_BINARY_DIR}/header_checks/${target}.cpp)
  file(CONFIGURE OUTPUT ${check_file} CONTENT "${check}")
  if(scope STREQUAL INTERFACE)
    add_library(${target}_headers OBJECT ${check_file})
    target_link_libraries(${target}_headers PRIVATE ${target})
  else()
    target_sources(${target} PRIVATE ${check_file})
  endif()
endfunction()

# Sets out to the floor (1 for the lowest) of library, or to 0 when it is on none.
function(aero_floor_of library out)
  set(floor 0)
  set(number 0)
  foreach(libraries IN LISTS AERO_FLOORS)
    math(EXPR number "${number} + 1")
    string(REPLACE " " ";" libraries "${libraries}")
    if(library IN_LIST libraries)
      set(floor ${number})
    endif()
  endforeach()
  set(${out} ${floor} PARENT_SCOPE)
endfunction()

# Sets out to every library of the floors, lowest floor first.
function(aero_floor_libraries out)
  string(REPLACE " " ";" all "${AERO_FLOORS}")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Sets out to "" when library may see other, else to why not. Both are libraries of the floors.
function(aero_layer_fault library other out)
  aero_floor_of(${library} floor)
  aero_floor_of(${other} other_floor)
  if(other IN_LIST AERO_ADAPTERS)
    set(fault "${other} is an adapter, which only the program, the tools and the tests see")
  elseif(other_floor EQUAL floor)
    set(fault "${other} stands beside ${library}, on the same floor")
  elseif(other_floor GREATER floor)
    set(fault "${other} stands on a higher floor")
  else()
    set(fault "")
  endif()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()

# Sets out to the libraries of the floors that library may not see.
function(aero_unseen_libraries library out)
  aero_floor_libraries(all)
  set(unseen "")
  foreach(other IN LISTS all)
    if(NOT other STREQUAL library)
      aero_layer_fault(${library} ${other} fault)
      if(fault)
        list(APPEND unseen ${other})
      endif()
    endif()
  endforeach()
  set(${out} ${unseen} PARENT_SCOPE)
endfunction()

# The floors as one argument for a script: the floors separated by "|".
function(aero_floors_argument out)
  string(JOIN "|" joined ${AERO_FLOORS})
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# Reads back what aero_floors_argument wrote, and the adapters (";" or "|" separated).
macro(aero_read_floors floors adapters)
  string(REPLACE "|" ";" AERO_FLOORS "${floors}")
  string(REPLACE "|" ";" AERO_ADAPTERS "${adapters}")
endmacro()

# Checks every library of the floors as the configure left it, and stops the configure with
# the list of faults if there are any:
# - each name of the floors is a library, and each folder of src/ holds one of them;
# - a library links (PUBLIC, PRIVATE or INTERFACE) only libraries it may see, or libraries
#   from outside the project (imported targets, system libraries); never a library of the
#   project that is on no floor;
# - its sources lie in its own folder, src/<library>/ (or are its generated header check);
# - its include directories are its own include root, which holds only a link to its own
#   folder, so that it reaches other headers only through the roots of what it links.
# Runs when the top directory is done (cmake_language(DEFER)), after every link is made.
function(aero_check_layers)
  aero_floor_libraries(all)
  set(faults "")
  foreach(library IN LISTS all)
    if(NOT TARGET ${library})
      list(APPEND faults "${library}, on a floor, is no library")
    endif()
  endforeach()
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/src
       ${PROJECT_SOURCE_DIR}/src/*)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${entry} AND NOT entry IN_LIST all)
      list(APPEND faults "src/${entry} is the folder of no library on a floor")
    endif()
  endforeach()
  if(faults)
    list(JOIN faults "\n  " faults)
    message(FATAL_ERROR "The layers:\n  ${faults}")
  endif()

  set(links 0)
  foreach(library IN LISTS all)
    get_target_property(direct ${library} LINK_LIBRARIES)
    get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
    set(linked "")
    foreach(item IN LISTS direct interface)
      # A private link of a static library shows in its interface as $<LINK_ONLY:name>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      # A link made from another directory comes between ::@(directory) markers.
      if(item AND NOT item MATCHES "-NOTFOUND$" AND NOT item MATCHES "^::@")
        list(APPEND linked "${item}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES linked)
    foreach(other IN LISTS linked)
      if(other MATCHES "\\$<")
        list(APPEND faults "${library} links ${other}, which the layer check cannot read")
      elseif(other IN_LIST all)
        aero_layer_fault(${library} ${other} fault)
        if(fault)
          list(APPEND faults "${library} links ${other}: ${fault}")
        endif()
        math(EXPR links "${links} + 1")
      elseif(TARGET ${other})
        get_target_property(imported ${other} IMPORTED)
        if(NOT imported)
          list(APPEND faults "${library} links ${other}, a target of the project on no floor")
        endif()
      endif()
    endforeach()

    get_target_property(sources ${library} SOURCES)
    foreach(source IN LISTS sources)
      if(source MATCHES "-NOTFOUND$")
        continue()
      endif()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
      get_filename_component(folder ${path} DIRECTORY)
      # Its own folder or one inside it (the Windows adapters are in src/host/win/).
      string(FIND "${folder}/" "${PROJECT_SOURCE_DIR}/src/${library}/" at)
      if(NOT at EQUAL 0
         AND NOT path STREQUAL "${PROJECT_BINARY_DIR}/header_checks/${library}.cpp")
        list(APPEND faults "${library} builds ${source}, which is not in src/${library}/")
      endif()
    endforeach()

    set(root ${PROJECT_BINARY_DIR}/include/${library})
    file(GLOB held LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
    set(target_folder "${PROJECT_SOURCE_DIR}/src/${library}")
    # (Where the host allows no links, the folder may stand there as a copy.)
    if(IS_SYMLINK ${root}/${library})
      file(READ_SYMLINK ${root}/${library} target_folder)
    endif()
    if(NOT held STREQUAL library OR NOT target_folder STREQUAL "${PROJECT_SOURCE_DIR}/src/${library}")
      list(APPEND faults "${library}'s include root holds other than src/${library}: ${held}")
    endif()
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(directories ${library} ${property})
      foreach(directory IN LISTS directories)
        if(NOT directory MATCHES "-NOTFOUND$"
           AND NOT directory STREQUAL "${PROJECT_BINARY_DIR}/include/${library}")
          list(APPEND faults "${library} has the include directory ${directory} beside its root")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(faults)
    list(JOIN faults "\n  " faults)
    message(FATAL_ERROR "The layers:\n  ${faults}")
  endif()
  list(LENGTH all count)
  message(STATUS "The layers: ${count} libraries; links between them: ${links}, each to a "
                 "lower floor")
endfunction()

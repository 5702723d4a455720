# The one-way rules between the engine's libraries and between the family folders inside an
# area, checked at configure time: CMake links a cycle of static libraries without a word, and
# an include that reaches upward compiles until the day it doesn't.
#
# - Areas register in build order and may only name earlier ones (checked in playhost_area).
# - An area's sources include headers only of itself and of the areas it depends on, directly
#   or through them ("scene/..." from render/ is refused, since render sits beside scene); files
#   an area keeps out of its library (a program's own entry file) are held to the same rule.
# - A family folder with a rule (playhost_family_rule) includes only its own headers and those
#   of the families the rule names, within its area; other areas' headers follow the area rule.

set_property(GLOBAL PROPERTY PLAYHOST_FAMILY_RULES "")

# playhost_family_rule(<area>/<family> REACHES [<family>...]): the folder
# Engine/GameEngine/<area>/<family>/ includes no other family of <area> than those named. A
# family inside a family folder (<area>/<folder>/<family>) is held to its siblings in <folder>
# the same way.
function(playhost_family_rule folder)
  cmake_parse_arguments(ARG "" "" "REACHES" ${ARGN})
  string(REPLACE ";" "," reaches "${ARG_REACHES}")
  set_property(GLOBAL APPEND PROPERTY PLAYHOST_FAMILY_RULES "${folder}=${reaches}")
endfunction()

# The areas <area> may include: itself and the closure of its DEPENDS.
function(_playhost_area_closure area out)
  set(result ${area})
  set(pending ${area})
  while(pending)
    list(POP_FRONT pending current)
    get_property(direct GLOBAL PROPERTY PLAYHOST_AREA_DEPENDS_${current})
    foreach(dep IN LISTS direct)
      if(NOT dep IN_LIST result)
        list(APPEND result ${dep})
        list(APPEND pending ${dep})
      endif()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The first folder of every quoted include of <file> ("scene/Agent.h" gives scene), as a list
# of "<folder>:<included path>" entries.
function(_playhost_file_includes file out)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"[A-Za-z0-9_]+/")
  set(result "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*$" "\\1" path "${line}")
    list(APPEND result "${path}")
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_playhost_check_area_includes area known errors_var)
  _playhost_area_closure(${area} allowed)
  file(GLOB_RECURSE files "${PLAYHOST_GAMEENGINE_DIR}/${area}/*.h" "${PLAYHOST_GAMEENGINE_DIR}/${area}/*.cpp")
  set(errors "")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel "${PLAYHOST_GAMEENGINE_DIR}/${area}" "${file}")
    _playhost_file_includes("${file}" paths)
    foreach(path IN LISTS paths)
      string(REGEX REPLACE "/.*$" "" target "${path}")
      if(target IN_LIST known AND NOT target IN_LIST allowed)
        list(APPEND errors "  ${area}/${rel} includes \"${path}\": ${area} does not depend on ${target}")
      endif()
    endforeach()
  endforeach()
  set(${errors_var} ${errors} PARENT_SCOPE)
endfunction()

function(_playhost_check_family_rule rule errors_var)
  string(REGEX MATCH "^([^/]+)/([^=]+)=(.*)$" _ "${rule}")
  set(area "${CMAKE_MATCH_1}")
  set(family "${CMAKE_MATCH_2}")
  string(REPLACE "," ";" reaches "${CMAKE_MATCH_3}")
  # The folder whose families the rule compares: the area, or the family folder a nested
  # family sits in (dialog/runtime/base is compared with the other families of dialog/runtime).
  set(parent "${area}")
  set(leaf "${family}")
  if(family MATCHES "^(.+)/([^/]+)$")
    set(parent "${area}/${CMAKE_MATCH_1}")
    set(leaf "${CMAKE_MATCH_2}")
  endif()
  file(GLOB_RECURSE files "${PLAYHOST_GAMEENGINE_DIR}/${area}/${family}/*.h"
                          "${PLAYHOST_GAMEENGINE_DIR}/${area}/${family}/*.cpp")
  if(NOT files)
    message(FATAL_ERROR "Family rule for ${area}/${family}: the folder is empty or missing")
  endif()
  set(errors "")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel "${PLAYHOST_GAMEENGINE_DIR}" "${file}")
    _playhost_file_includes("${file}" paths)
    foreach(path IN LISTS paths)
      if(NOT path MATCHES "^${parent}/([A-Za-z0-9_]+)/")
        continue()
      endif()
      set(other "${CMAKE_MATCH_1}")
      if(NOT other STREQUAL leaf AND NOT other IN_LIST reaches)
        list(APPEND errors "  ${rel} includes \"${path}\": ${area}/${family} may reach only ${reaches}")
      endif()
    endforeach()
  endforeach()
  set(${errors_var} ${errors} PARENT_SCOPE)
endfunction()

function(playhost_check_layering)
  get_property(areas GLOBAL PROPERTY PLAYHOST_AREAS)
  set(all_errors "")
  foreach(area IN LISTS areas)
    _playhost_check_area_includes(${area} "${areas}" errors)
    list(APPEND all_errors ${errors})
  endforeach()
  get_property(rules GLOBAL PROPERTY PLAYHOST_FAMILY_RULES)
  foreach(rule IN LISTS rules)
    _playhost_check_family_rule("${rule}" errors)
    list(APPEND all_errors ${errors})
  endforeach()
  if(all_errors)
    list(JOIN all_errors "\n" text)
    message(FATAL_ERROR "Includes that reach against the layering:\n${text}")
  endif()
endfunction()

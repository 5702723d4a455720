# Lua 5.2 from Debian's source package, fetched and patched for 32-bit float numbers by
# scripts/setup.sh, built here as a static library.
set(PLAYHOST_LUA_DIR "${PLAYHOST_DEPS_DIR}/lua5.2")
if(NOT EXISTS "${PLAYHOST_LUA_DIR}/.playhost-patched")
  message(FATAL_ERROR "Lua 5.2 sources not found in ${PLAYHOST_LUA_DIR}: run scripts/setup.sh first")
endif()
file(GLOB lua_sources "${PLAYHOST_LUA_DIR}/src/*.c")
list(REMOVE_ITEM lua_sources "${PLAYHOST_LUA_DIR}/src/lua.c" "${PLAYHOST_LUA_DIR}/src/luac.c")

# Number-to-integer conversions saturate instead of casting (cmake/lua/LuaNumberCasts.h, put
# ahead of every file). A few files are built from copies with undefined operations replaced:
# string.format's "%d" and "%x" cast in place, and the table's integer-key lookup computes
# key - 1 in int, which overflows for the key -2^31.
set(lua_patches
  "lstrlib.c" "LUA_INTFRM_T ni = (LUA_INTFRM_T)n" "LUA_INTFRM_T ni = (LUA_INTFRM_T)playhost_lua_num2ll(n)"
  "lstrlib.c" "unsigned LUA_INTFRM_T ni = (unsigned LUA_INTFRM_T)n"
              "unsigned LUA_INTFRM_T ni = (unsigned LUA_INTFRM_T)playhost_lua_num2ull(n)"
  "ltable.c" "if (cast(unsigned int, key-1) < cast(unsigned int, t->sizearray))"
             "if (cast(unsigned int, key) - 1u < cast(unsigned int, t->sizearray))")
set(lua_patched_files lstrlib.c ltable.c)
foreach(file IN LISTS lua_patched_files)
  file(READ "${PLAYHOST_LUA_DIR}/src/${file}" lua_text)
  list(LENGTH lua_patches lua_patch_items)
  math(EXPR lua_patch_last "${lua_patch_items} - 1")
  foreach(i RANGE 0 ${lua_patch_last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET lua_patches ${i} target)
    if(NOT target STREQUAL file)
      continue()
    endif()
    list(GET lua_patches ${j} from)
    list(GET lua_patches ${k} to)
    string(FIND "${lua_text}" "${from}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "${file}: '${from}' not found; update cmake/Lua52.cmake")
    endif()
    string(REPLACE "${from}" "${to}" lua_text "${lua_text}")
  endforeach()
  set(lua_copy "${CMAKE_BINARY_DIR}/lua52/${file}")
  file(WRITE "${lua_copy}.new" "${lua_text}")
  file(COPY_FILE "${lua_copy}.new" "${lua_copy}" ONLY_IF_DIFFERENT)
  list(REMOVE_ITEM lua_sources "${PLAYHOST_LUA_DIR}/src/${file}")
  list(APPEND lua_sources "${lua_copy}")
endforeach()

add_library(lua52 STATIC ${lua_sources})
target_compile_definitions(lua52 PUBLIC LUA_COMPAT_ALL PRIVATE LUA_USE_LINUX)
target_include_directories(lua52 SYSTEM PUBLIC "${PLAYHOST_LUA_DIR}/src")
target_compile_options(lua52 PRIVATE -w -include "${CMAKE_SOURCE_DIR}/cmake/lua/LuaNumberCasts.h")
target_link_libraries(lua52 PUBLIC m ${CMAKE_DL_LIBS})

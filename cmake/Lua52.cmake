# Lua 5.2 from Debian's source package, fetched and patched for 32-bit float numbers by
# scripts/setup.sh, built here as a static library.
set(PLAYHOST_LUA_DIR "${PLAYHOST_DEPS_DIR}/lua5.2")
if(NOT EXISTS "${PLAYHOST_LUA_DIR}/.playhost-patched")
  message(FATAL_ERROR "Lua 5.2 sources not found in ${PLAYHOST_LUA_DIR}: run scripts/setup.sh first")
endif()
file(GLOB lua_sources "${PLAYHOST_LUA_DIR}/src/*.c")
list(REMOVE_ITEM lua_sources "${PLAYHOST_LUA_DIR}/src/lua.c" "${PLAYHOST_LUA_DIR}/src/luac.c")

# Number-to-integer conversions saturate instead of casting (cmake/lua/LuaNumberCasts.h, put
# ahead of every file). string.format's "%d" and "%x" cast in place, so the string library is
# built from a copy whose two casts go through the same conversions.
set(lua_strlib_copy "${CMAKE_BINARY_DIR}/lua52/lstrlib.c")
file(READ "${PLAYHOST_LUA_DIR}/src/lstrlib.c" lua_strlib)
set(lua_strlib_casts
  "LUA_INTFRM_T ni = (LUA_INTFRM_T)n"
  "LUA_INTFRM_T ni = (LUA_INTFRM_T)playhost_lua_num2ll(n)"
  "unsigned LUA_INTFRM_T ni = (unsigned LUA_INTFRM_T)n"
  "unsigned LUA_INTFRM_T ni = (unsigned LUA_INTFRM_T)playhost_lua_num2ull(n)")
list(LENGTH lua_strlib_casts lua_cast_count)
math(EXPR lua_cast_last "${lua_cast_count} - 1")
foreach(i RANGE 0 ${lua_cast_last} 2)
  math(EXPR j "${i} + 1")
  list(GET lua_strlib_casts ${i} from)
  list(GET lua_strlib_casts ${j} to)
  string(FIND "${lua_strlib}" "${from}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "lstrlib.c: '${from}' not found; update cmake/Lua52.cmake")
  endif()
  string(REPLACE "${from}" "${to}" lua_strlib "${lua_strlib}")
endforeach()
file(WRITE "${lua_strlib_copy}.new" "${lua_strlib}")
file(COPY_FILE "${lua_strlib_copy}.new" "${lua_strlib_copy}" ONLY_IF_DIFFERENT)
list(REMOVE_ITEM lua_sources "${PLAYHOST_LUA_DIR}/src/lstrlib.c")
list(APPEND lua_sources "${lua_strlib_copy}")

add_library(lua52 STATIC ${lua_sources})
target_compile_definitions(lua52 PUBLIC LUA_COMPAT_ALL PRIVATE LUA_USE_LINUX)
target_include_directories(lua52 SYSTEM PUBLIC "${PLAYHOST_LUA_DIR}/src")
target_compile_options(lua52 PRIVATE -w -include "${CMAKE_SOURCE_DIR}/cmake/lua/LuaNumberCasts.h")
target_link_libraries(lua52 PUBLIC m ${CMAKE_DL_LIBS})

# Lua 5.2 from Debian's source package, fetched and patched for 32-bit float numbers by
# scripts/setup.sh, built here as a static library.
set(PLAYHOST_LUA_DIR "${PLAYHOST_DEPS_DIR}/lua5.2")
if(NOT EXISTS "${PLAYHOST_LUA_DIR}/.playhost-patched")
  message(FATAL_ERROR "Lua 5.2 sources not found in ${PLAYHOST_LUA_DIR}: run scripts/setup.sh first")
endif()
file(GLOB lua_sources "${PLAYHOST_LUA_DIR}/src/*.c")
list(REMOVE_ITEM lua_sources "${PLAYHOST_LUA_DIR}/src/lua.c" "${PLAYHOST_LUA_DIR}/src/luac.c")
add_library(lua52 STATIC ${lua_sources})
target_compile_definitions(lua52 PUBLIC LUA_COMPAT_ALL PRIVATE LUA_USE_LINUX)
target_include_directories(lua52 SYSTEM PUBLIC "${PLAYHOST_LUA_DIR}/src")
target_compile_options(lua52 PRIVATE -w)
target_link_libraries(lua52 PUBLIC m ${CMAKE_DL_LIBS})

# jsoncpp from Debian's source package, fetched by scripts/setup.sh, built here as a static
# library: Debian ships only the shared one, which brings the shared C++ runtime and libgcc
# into every start of the program (which links its own copies of both).
set(PLAYHOST_JSONCPP_DIR "${PLAYHOST_DEPS_DIR}/jsoncpp")
if(NOT EXISTS "${PLAYHOST_JSONCPP_DIR}/.playhost-fetched")
  message(FATAL_ERROR "jsoncpp sources not found in ${PLAYHOST_JSONCPP_DIR}: run scripts/setup.sh first")
endif()

add_library(jsoncpp STATIC
  "${PLAYHOST_JSONCPP_DIR}/src/lib_json/json_reader.cpp"
  "${PLAYHOST_JSONCPP_DIR}/src/lib_json/json_value.cpp"
  "${PLAYHOST_JSONCPP_DIR}/src/lib_json/json_writer.cpp")
target_include_directories(jsoncpp SYSTEM PUBLIC "${PLAYHOST_JSONCPP_DIR}/include")
# The engine's code flags, not its warnings: the library's own are not ours to mend.
target_compile_options(jsoncpp PRIVATE ${PLAYHOST_CODE_FLAGS} -w)

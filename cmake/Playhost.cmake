# Build helpers shared by every area, backend, test runner and benchmark.

# Flags for our own code only; third-party sources keep their own.
set(PLAYHOST_WARNINGS -Wall -Wextra)
# Results must be reproducible across machines: no fused multiply-add contraction, no fast-math.
# Allocation never throws: keep the callers' null checks after new.
set(PLAYHOST_CODE_FLAGS -ffp-contract=off -fno-fast-math -fcheck-new)

if(PLAYHOST_SANITIZE)
  # float-cast-overflow is not part of "undefined" in GCC: a float converted to an integer it
  # does not fit (Lua's numbers are floats) must be caught too.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
if(PLAYHOST_FUZZ)
  # Coverage feedback for libFuzzer from every library; the fuzz programs link the fuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(PLAYHOST_GAMEENGINE_DIR "${CMAKE_SOURCE_DIR}/Engine/GameEngine")
set(PLAYHOST_BACKENDS_DIR "${CMAKE_SOURCE_DIR}/Engine/Backends")
set_property(GLOBAL PROPERTY PLAYHOST_AREAS "")

function(playhost_apply_flags target)
  target_compile_options(${target} PRIVATE ${PLAYHOST_WARNINGS} ${PLAYHOST_CODE_FLAGS})
endfunction()

# playhost_backend(<name> [DEPENDS <libs>...]): Engine/Backends/<name>/*.cpp as library backend_<name>.
function(playhost_backend name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PLAYHOST_BACKENDS_DIR}/${name}/*.cpp")
  add_library(backend_${name} STATIC ${sources})
  target_include_directories(backend_${name} PUBLIC "${PLAYHOST_BACKENDS_DIR}")
  target_link_libraries(backend_${name} PUBLIC ${ARG_DEPENDS})
  playhost_apply_flags(backend_${name})
endfunction()

# playhost_area(<name> [DEPENDS <areas>...] [BACKENDS <backends>...] [LIBS <libs>...]):
# Engine/GameEngine/<name>/**/*.cpp (big areas keep one sub-folder per subsystem or family)
# as library <name>. An area may depend only on areas built
# before it; playhost_check_layering() rejects a cycle at configure time.
function(playhost_area name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;BACKENDS;LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PLAYHOST_GAMEENGINE_DIR}/${name}/*.cpp")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${PLAYHOST_GAMEENGINE_DIR}/${name}/${ex}")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PLAYHOST_GAMEENGINE_DIR}")
  set(backend_libs "")
  foreach(b IN LISTS ARG_BACKENDS)
    list(APPEND backend_libs backend_${b})
  endforeach()
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${backend_libs} ${ARG_LIBS})
  playhost_apply_flags(${name})
  get_property(known GLOBAL PROPERTY PLAYHOST_AREAS)
  foreach(dep IN LISTS ARG_DEPENDS)
    if(NOT dep IN_LIST known)
      message(FATAL_ERROR "Area '${name}' depends on '${dep}', which is not built before it")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY PLAYHOST_AREAS ${name})
  set_property(GLOBAL PROPERTY PLAYHOST_AREA_DEPENDS_${name} ${ARG_DEPENDS})
  set_property(GLOBAL PROPERTY PLAYHOST_AREA_EXCLUDE_${name} ${ARG_EXCLUDE})
endfunction()

# Every executable carries the engine's global allocation operators, so that each new and
# delete of the program (standard library included) goes through the engine heap.
function(playhost_executable target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:core_operators>)
  playhost_apply_flags(${target})
endfunction()

# playhost_tests(<area> LIBS <libs>... [ENVIRONMENT <VAR=value>...]): Engine/Tests/<area>/**/*.cpp
# as runner tests_<area>, its tests run with the environment given.
function(playhost_tests area)
  cmake_parse_arguments(ARG "" "" "LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/Engine/Tests/${area}/*.cpp")
  add_executable(tests_${area} ${sources})
  target_include_directories(tests_${area} PRIVATE "${CMAKE_SOURCE_DIR}/Engine/Tests")
  target_link_libraries(tests_${area} PRIVATE ${ARG_LIBS} test_support test_user_folders GTest::gtest
                                              GTest::gtest_main)
  playhost_executable(tests_${area})
  if(ARG_ENVIRONMENT)
    gtest_discover_tests(tests_${area} PROPERTIES LABELS ${area} ENVIRONMENT "${ARG_ENVIRONMENT}" DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(tests_${area} PROPERTIES LABELS ${area} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# playhost_hlsl_shaders(<target> <output-dir> <file.hlsl>...): compiles each file's VSMain and
# PSMain to SPIR-V (<output-dir>/<name>.vs.spv, <name>.ps.spv) with glslang, with the binding
# shifts of the Vulkan device (b# -> #, t# -> 16 + #, s# -> 144 + #, u# -> 160 + #), as target
# <target>.
function(playhost_hlsl_shaders target output_dir)
  find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)
  set(outputs "")
  foreach(shader IN LISTS ARGN)
    get_filename_component(shader_name "${shader}" NAME_WE)
    foreach(stage_entry IN ITEMS "vert;VSMain;vs" "frag;PSMain;ps")
      list(GET stage_entry 0 stage)
      list(GET stage_entry 1 entry)
      list(GET stage_entry 2 suffix)
      set(output "${output_dir}/${shader_name}.${suffix}.spv")
      add_custom_command(OUTPUT "${output}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${output_dir}"
        COMMAND ${GLSLANG_VALIDATOR} -D -V -S ${stage} -e ${entry} --shift-cbuffer-binding 0 --shift-texture-binding 16
                --shift-sampler-binding 144 --shift-UAV-binding 160 -fhlsl_functionality1 --quiet -o "${output}" "${shader}"
        DEPENDS "${shader}" COMMENT "HLSL to SPIR-V: ${shader_name}.${suffix}" VERBATIM)
      list(APPEND outputs "${output}")
    endforeach()
  endforeach()
  add_custom_target(${target} DEPENDS ${outputs})
endfunction()


# playhost_encipher_scripts(<target> <output-dir> <script>...): a target that enciphers each
# Lua script into <output-dir> (same file name) with playhost_encipher_script and the build's
# data key, rebuilt when a script or the key changes.
function(playhost_encipher_scripts target output_dir)
  set(outputs "")
  foreach(script IN LISTS ARGN)
    get_filename_component(name "${script}" NAME)
    set(output "${output_dir}/${name}")
    add_custom_command(OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${output_dir}"
      COMMAND playhost_encipher_script "${script}" "${output}"
      DEPENDS "${script}" playhost_encipher_script "${PLAYHOST_DATA_KEY_FILE}"
      COMMENT "Enciphering ${name}" VERBATIM)
    list(APPEND outputs "${output}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

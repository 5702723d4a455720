# Build helpers shared by every area, backend, test runner and benchmark.

# Flags for our own code only; third-party sources keep their own.
set(PLAYHOST_WARNINGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # The type descriptions take member offsets of types that are not standard-layout on purpose
  # (KV_META_OFFSET_OF); clang does not apply that macro's pragma where it is the argument of
  # another macro (a test's EXPECT_EQ).
  list(APPEND PLAYHOST_WARNINGS -Wno-invalid-offsetof)
endif()
if(PLAYHOST_WERROR)
  list(APPEND PLAYHOST_WARNINGS -Werror)
endif()
# Results must be reproducible across machines: no fused multiply-add contraction, no fast-math.
# Allocation never throws: keep the callers' null checks after new.
set(PLAYHOST_CODE_FLAGS -ffp-contract=off -fno-fast-math -fcheck-new)

# Programs do not depend on the folder they were built in: every path the compilers write
# (debug information, its compile directory, __FILE__ in messages and assertions) is written
# relative to the source folder ("."), for third-party sources too. Folders outside it (the
# fetched sources, a build folder elsewhere) get names of their own. -ffile-prefix-map is the
# debug and the macro prefix map at once, in GCC and clang alike. ccache under a base_dir hands
# the compiler paths relative to the build folder ("../../Engine/..."): the source folder's
# relative name maps to "." as well, so a build through ccache writes what one without writes.
# ccache leaves the maps out of its hash and maps its hash of the compile directory with them,
# so builds in other folders under its base_dir still hit.
function(playhost_prefix_maps)
  file(RELATIVE_PATH relative "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")
  string(REGEX REPLACE "/$" "" relative "${relative}")
  set(maps "${CMAKE_SOURCE_DIR}=.")
  if(NOT relative STREQUAL "")
    list(APPEND maps "${relative}=.")
  endif()
  foreach(pair IN ITEMS "${PLAYHOST_DEPS_DIR}|deps" "${CMAKE_BINARY_DIR}|build")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 folder)
    list(GET pair 1 name)
    get_filename_component(folder "${folder}" REALPATH)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${folder}" NORMALIZE inside)
    if(NOT inside)
      list(APPEND maps "${folder}=${name}")
    endif()
  endforeach()
  foreach(map IN LISTS maps)
    add_compile_options("-ffile-prefix-map=${map}")
  endforeach()
endfunction()
playhost_prefix_maps()

if(PLAYHOST_SANITIZE)
  # float-cast-overflow is not part of "undefined" in GCC: a float converted to an integer it
  # does not fit (Lua's numbers are floats) must be caught too.
  # Pointer overflow alone may be suppressed by file (scripts/ubsan-suppressions.txt: a library's
  # own code); with UBSAN_OPTIONS halt_on_error=1, as the test command sets, any other report of
  # it still ends the run.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow -fsanitize-recover=pointer-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  # The sanitizers' check data is mostly pointers: a position-independent program carries a
  # run-time relocation for each (70 MB in the larger test programs). Fixed-address programs
  # link in half the time at two thirds of the size; libraries stay position-independent.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  # Each checked memory access calls into AddressSanitizer's run-time library instead of
  # carrying its check inline: the same checks. With GCC that took a sixth off the compile work
  # of the engine's batches (whose generated code was mostly inline checks), for slower test
  # runs; with clang it takes a quarter off the engine's machine code and about a tenth off the
  # test build's compile time, and the test runs keep their time (the code is unoptimised).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(--param=asan-instrumentation-with-call-threshold=0)
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fsanitize-address-outline-instrumentation)
  endif()
endif()
if(PLAYHOST_FUZZ)
  # Coverage feedback for libFuzzer from every library; the fuzz programs link the fuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
# Every function in a section of its own, so that the program's link can place the functions its
# start runs side by side (playhost_fast_start). With lld only; the sanitizer and fuzz builds are
# not timed.
set(PLAYHOST_ORDER_START_FUNCTIONS OFF)
if(PLAYHOST_LLD AND NOT PLAYHOST_SANITIZE AND NOT PLAYHOST_FUZZ)
  set(PLAYHOST_ORDER_START_FUNCTIONS ON)
  add_compile_options(-ffunction-sections)
endif()

set(PLAYHOST_GAMEENGINE_DIR "${CMAKE_SOURCE_DIR}/Engine/GameEngine")
set(PLAYHOST_BACKENDS_DIR "${CMAKE_SOURCE_DIR}/Engine/Backends")
set_property(GLOBAL PROPERTY PLAYHOST_AREAS "")

function(playhost_apply_flags target)
  target_compile_options(${target} PRIVATE ${PLAYHOST_WARNINGS} ${PLAYHOST_CODE_FLAGS})
endfunction()

# playhost_unoptimised_code(<target>...): compiled without optimisation whatever the build type.
# The sanitizer build's benchmark programs only need to compile and link there (figures come
# from a Release build), and optimising them made up a good part of that build's compile work.
function(playhost_unoptimised_code)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -O0)
  endforeach()
endfunction()

# playhost_test_code(<target>...): the test runners, their helpers and the fuzz harnesses. In the
# sanitizer build they are compiled without optimisation: the engine code they drive keeps its
# own, and optimising the test files themselves was a large share of that build's compile work.
# The runners' shared precompiled header is one of them, so that its flags match theirs.
function(playhost_test_code)
  if(PLAYHOST_SANITIZE)
    playhost_unoptimised_code(${ARGN})
    # The engine code they drive keeps every check. In the test files themselves the null,
    # alignment and dynamic-type checks on each member access made up half of their compile
    # work; a null access there still stops the run with AddressSanitizer's report.
    foreach(target IN LISTS ARGN)
      target_compile_options(${target} PRIVATE -fno-sanitize=null,alignment,vptr)
    endforeach()
  endif()
endfunction()

# Standard headers that most of the engine's files include, and the test runners' GoogleTest
# with the standard headers most tests include. Each list is precompiled once, by a target of its
# own, and every area, backend and runner reuses it (PLAYHOST_PCH).
set(PLAYHOST_PCH_STD <algorithm> <atomic> <cstddef> <cstdint> <cstdio> <cstring> <functional> <memory>
    <mutex> <new> <string> <utility> <vector>)
set(PLAYHOST_PCH_TESTS ${PLAYHOST_PCH_STD} <gtest/gtest.h> <cmath> <filesystem> <fstream> <map> <thread>)

# Flags every target of playhost_compile_speed gets, and with them the precompiled headers' owners.
function(playhost_speed_flags target)
  if(PLAYHOST_PCH AND CCACHE_PROGRAM)
    # ccache reuses a precompiled header only when the compiler names it in its preprocessed output.
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
  if(PLAYHOST_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A test class deriving from a fixture in its file's anonymous namespace is sound in its own
    # file; GCC warns about it only because the batch includes that file (clang has no such
    # warning, nor the option).
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# playhost_pch_owner(<kind> <headers>... [LIBS <libs>...]): target playhost_pch_<kind>, which
# compiles nothing but the precompiled <headers> that the targets of that kind reuse.
function(playhost_pch_owner kind)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(source "${CMAKE_BINARY_DIR}/pch/${kind}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Only the shared precompiled headers are compiled here.\n")
  add_library(playhost_pch_${kind} OBJECT "${source}")
  target_link_libraries(playhost_pch_${kind} PRIVATE ${ARG_LIBS})
  playhost_apply_flags(playhost_pch_${kind})
  playhost_speed_flags(playhost_pch_${kind})
  target_precompile_headers(playhost_pch_${kind} PRIVATE ${ARG_UNPARSED_ARGUMENTS})
  set_property(GLOBAL PROPERTY PLAYHOST_PCH_HEADERS_${kind} ${ARG_UNPARSED_ARGUMENTS})
endfunction()
if(PLAYHOST_PCH)
  playhost_pch_owner(engine ${PLAYHOST_PCH_STD})
endif()

# playhost_compile_speed(<target> <kind>): the target's build-time settings. It reuses the
# precompiled headers of <kind> (engine or tests), and with PLAYHOST_UNITY its sources are
# compiled in batches of PLAYHOST_UNITY_BATCH_SIZE files (PLAYHOST_TEST_UNITY_BATCH_SIZE for the
# test runners), which CI turns on: a developer's build keeps one object per source file, so an
# edit recompiles that file alone. The test files are compiled without optimisation, where most
# of a batch's work is the headers it parses and the inline functions it emits once per batch
# (GoogleTest's and the engine's), so their batches are larger: at 32 files the runners take about
# 15 % less compile time than at 16. Optimised, the areas' code gains nothing from larger ones;
# the test command, which leaves it unoptimised, gives the areas' and backends' batches 32 files.
function(playhost_compile_speed target kind)
  set_property(TARGET ${target} PROPERTY PLAYHOST_PCH_KIND ${kind})
  playhost_speed_flags(${target})
  if(PLAYHOST_UNITY)
    set(batch ${PLAYHOST_UNITY_BATCH_SIZE})
    if(kind STREQUAL "tests")
      set(batch ${PLAYHOST_TEST_UNITY_BATCH_SIZE})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
  set_property(GLOBAL APPEND PROPERTY PLAYHOST_SPEED_TARGETS ${target})
endfunction()

# playhost_own_pch(<target>): the target's flags change what the standard headers read (SDL's
# -D_REENTRANT does), so a shared precompiled header would not fit it: it precompiles its own.
function(playhost_own_pch target)
  set_property(TARGET ${target} PROPERTY PLAYHOST_OWN_PCH ON)
endfunction()

# Sources compiled outside the unity batches: the description instantiations split off the
# start-up registration tables ("...Instances.cpp", the particle entry hooks and bucket classes,
# the mesh render types).
set(PLAYHOST_UNITY_ALONE_PATTERN
    "(Instances|ParticleEntryHooks[0-9]+|ParticleBucketImpl[0-9]*|RenderMeshTypeRegistration)\\.cpp$")

# playhost_batched_unit(<collector> <target> <source> [PRELUDE <text>] [CODA <text>]): <target>
# is made an object library that keeps whatever is given to it later (libraries, include folders,
# definitions, dependencies, further sources), while its one <source> is compiled in the unity
# batches of <collector> through a generated file that includes it between <prelude> and <coda>.
# The fuzz harnesses (one replay program in the test build) and the benchmark programs (their
# compile check) are many small units that parse the same headers: compiled one by one, and each
# fuzz harness linked into a program of its own, they made up a tenth of the test command's work.
# At the end of the folder, <collector> gets each target's libraries, folders and definitions.
function(playhost_batched_unit collector target source)
  cmake_parse_arguments(PARSE_ARGV 3 ARG "" "PRELUDE;CODA" "")
  add_library(${target} OBJECT "${source}")
  set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  set(unit "${CMAKE_BINARY_DIR}/batched/${collector}/${target}.cpp")
  file(CONFIGURE OUTPUT "${unit}" CONTENT
       "// Generated: ${target}, compiled in the batches of ${collector}.\n${ARG_PRELUDE}#include \"${source}\"\n${ARG_CODA}")
  set_property(TARGET ${target} PROPERTY PLAYHOST_BATCHED_UNIT "${unit}")
  set_property(GLOBAL APPEND PROPERTY PLAYHOST_BATCHED_TARGETS_${collector} ${target})
  get_property(collectors GLOBAL PROPERTY PLAYHOST_BATCH_COLLECTORS)
  if(NOT collector IN_LIST collectors)
    set_property(GLOBAL APPEND PROPERTY PLAYHOST_BATCH_COLLECTORS ${collector})
    # At the end of the folder that defines the targets, where its imported libraries are known.
    # (A deferred call reads its arguments when it runs: the name is written into it now.)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL playhost_batched_finish [[${collector}]])")
  endif()
endfunction()

function(playhost_batched_finish collector)
  get_property(targets GLOBAL PROPERTY PLAYHOST_BATCHED_TARGETS_${collector})
  foreach(target IN LISTS targets)
    get_target_property(unit ${target} PLAYHOST_BATCHED_UNIT)
    target_sources(${collector} PRIVATE "${unit}")
    # The target's further sources are its own objects, linked into the collector with it.
    target_link_libraries(${collector} PRIVATE ${target})
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(libraries)
      target_link_libraries(${collector} PRIVATE ${libraries})
    endif()
    foreach(property IN ITEMS INCLUDE_DIRECTORIES COMPILE_DEFINITIONS)
      get_target_property(values ${target} ${property})
      if(values)
        set_property(TARGET ${collector} APPEND PROPERTY ${property} ${values})
      endif()
    endforeach()
    get_target_property(dependencies ${target} MANUALLY_ADDED_DEPENDENCIES)
    if(dependencies)
      add_dependencies(${collector} ${dependencies})
    endif()
  endforeach()
endfunction()

# Called once, after every target is defined. Precompiled headers are attached here, after the
# targets' own flags are known. Files given compile options or definitions of their own do not
# share the target's flags: each is compiled alone and without the precompiled headers.
function(playhost_compile_speed_finish)
  get_property(targets GLOBAL PROPERTY PLAYHOST_SPEED_TARGETS)
  foreach(target IN LISTS targets)
    if(PLAYHOST_PCH)
      get_target_property(kind ${target} PLAYHOST_PCH_KIND)
      get_target_property(own ${target} PLAYHOST_OWN_PCH)
      if(own)
        get_property(headers GLOBAL PROPERTY PLAYHOST_PCH_HEADERS_${kind})
        target_precompile_headers(${target} PRIVATE ${headers})
      else()
        target_precompile_headers(${target} REUSE_FROM playhost_pch_${kind})
      endif()
    endif()
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      # The units that instantiate a registration table's heaviest descriptions were split off
      # their table so that no unit compiles them all; in a batch together they would be one
      # unit again. Each is compiled alone (with the precompiled headers).
      if(source MATCHES "${PLAYHOST_UNITY_ALONE_PATTERN}")
        set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
      get_source_file_property(options "${source}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      get_source_file_property(definitions "${source}" TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
      if(options OR definitions)
        set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES
                                    SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# playhost_backend(<name> [DEPENDS <libs>...]): Engine/Backends/<name>/*.cpp as library backend_<name>.
function(playhost_backend name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PLAYHOST_BACKENDS_DIR}/${name}/*.cpp")
  add_library(backend_${name} STATIC ${sources})
  target_include_directories(backend_${name} PUBLIC "${PLAYHOST_BACKENDS_DIR}")
  target_link_libraries(backend_${name} PUBLIC ${ARG_DEPENDS})
  playhost_apply_flags(backend_${name})
  playhost_compile_speed(backend_${name} engine)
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
  playhost_compile_speed(${name} engine)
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

# playhost_fast_start(<target>): link options that shorten a program's start, which the
# dynamic loader otherwise spends mostly in relocating and faulting in pages:
# - position-dependent: the program's own relative relocations (some 34,000: vtables, type
#   descriptions, tables of pointers) are resolved when it is linked, not at every start, and
#   the pages they would write stay shared with the file instead of being copied;
# - the C++ runtime and libgcc linked in (not with sanitizers, whose run-time library must
#   see the C++ runtime's entry points): two shared libraries fewer to map, and none of their
#   thousands of symbol lookups. The allocation operators stay exported, so that libraries
#   written in C++ and loaded later (the Vulkan driver, OpenAL Soft) allocate through the
#   engine heap as they did when they shared the C++ runtime with the program;
# - the small C libraries from their static archives (playhost_link_archives), for the same
#   reason;
# - the functions a start runs (cmake/startup-functions.txt, written by
#   scripts/startup-functions.sh) placed side by side at the head of the code: the kernel maps
#   a file's pages a few at a time around each fault, and a start's main thread took some 240
#   page faults on code spread over all of it (now about 30). Names the program no longer has are
#   skipped.
function(playhost_fast_start target)
  target_link_options(${target} PRIVATE -no-pie)
  if(PLAYHOST_ORDER_START_FUNCTIONS)
    set(order "${CMAKE_SOURCE_DIR}/cmake/startup-functions.txt")
    target_link_options(${target} PRIVATE "LINKER:--symbol-ordering-file=${order},--no-warn-symbol-ordering")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${order}")
  endif()
  if(NOT PLAYHOST_SANITIZE AND NOT PLAYHOST_FUZZ)
    set_property(TARGET ${target} PROPERTY PLAYHOST_LINK_ARCHIVES ON)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
                        "LINKER:--export-dynamic-symbol=_Zn[wa]m*,--export-dynamic-symbol=_Zd[la]Pv*")
  endif()
endfunction()

# playhost_link_archives(<imported-target> <archive>... [LIBS <library>...]): a program made with
# playhost_fast_start links the small C libraries it always needs from their static archives
# (lib<archive>.a) instead of their shared libraries: each shared library costs every start an
# open, four mappings, its relocations and the page faults of all of them. LIBS are what the
# archives need beyond themselves. Every other target (position-independent, which the archives
# are not) and every target of a build with sanitizers or fuzzing keeps the shared library, as it
# does when an archive is missing. Only the program sees the archives' symbols: a library loaded
# later that uses the same shared library (the Vulkan driver with zstd) keeps its own copy.
function(playhost_link_archives target)
  if(PLAYHOST_SANITIZE OR PLAYHOST_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(archives "")
  foreach(name IN LISTS ARG_UNPARSED_ARGUMENTS)
    find_library(PLAYHOST_ARCHIVE_${name} NAMES lib${name}.a)
    if(NOT PLAYHOST_ARCHIVE_${name})
      return()
    endif()
    list(APPEND archives "${PLAYHOST_ARCHIVE_${name}}")
  endforeach()
  list(APPEND archives ${ARG_LIBS})
  get_target_property(shared ${target} INTERFACE_LINK_LIBRARIES)
  # Evaluated for the target being linked.
  set(chosen "$<IF:$<BOOL:$<TARGET_PROPERTY:PLAYHOST_LINK_ARCHIVES>>,${archives},${shared}>")
  set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES "${chosen}")
endfunction()

# playhost_suite_tests(<runner> <area> <environment> <sources>...): one CTest test per test suite
# named in the sources' TEST/TEST_F/TEST_P/TYPED_TEST lines (tests_<area>.<suite>), each running
# that suite's cases in one process, and tests_<area>.others for the cases of suites the list does
# not know yet (sources edited since configure), so that every case runs.
function(playhost_suite_tests runner area environment)
  set(suites "")
  foreach(source IN LISTS ARGN)
    file(READ "${source}" text)
    string(REGEX MATCHALL "\n[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t]*[A-Za-z_][A-Za-z0-9_]*"
           lines "\n${text}")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE ".*\\([ \t]*" "" suite "${line}")
      list(APPEND suites "${suite}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  list(SORT suites)
  set(known "")
  set(tests "")
  foreach(suite IN LISTS suites)
    # Plain, parameterised (<prefix>/<suite>.<case>/<n>) and typed (<suite>/<n>.<case>) names.
    set(filter "${suite}.*:${suite}/*:*/${suite}.*:*/${suite}/*")
    add_test(NAME ${runner}.${suite} COMMAND ${runner} --gtest_brief=1 "--gtest_filter=${filter}")
    string(APPEND known ":${filter}")
    list(APPEND tests ${runner}.${suite})
  endforeach()
  string(SUBSTRING "${known}" 1 -1 known)
  add_test(NAME ${runner}.others COMMAND ${runner} --gtest_brief=1 "--gtest_filter=-${known}")
  list(APPEND tests ${runner}.others)
  set_tests_properties(${tests} PROPERTIES LABELS ${area} TIMEOUT 600)
  if(environment)
    set_tests_properties(${tests} PROPERTIES ENVIRONMENT "${environment}")
  endif()
endfunction()

# playhost_test_needs(<target> <targets>...): what a test runner or benchmark program reads when it
# runs (shaders, effect packages, the demo, the programs it starts) is built before it; the syntax
# checks (PLAYHOST_SYNTAX_ONLY) only parse the units and build none of it.
function(playhost_test_needs target)
  if(NOT PLAYHOST_SYNTAX_ONLY)
    add_dependencies(${target} ${ARGN})
  endif()
endfunction()

# playhost_tests(<area> LIBS <libs>... [ENVIRONMENT <VAR=value>...] [EACH_SUITE]): Engine/Tests/<area>/**/*.cpp
# as runner tests_<area>, its tests run with the environment given. EACH_SUITE runs every test
# suite in a process of its own (the render runner: its cases are many and slow, and a process
# per suite lets CTest spread them over the cores while each process is started only once for
# all the suite's cases). PLAYHOST_TEST_EACH_CASE registers every case of every runner as a CTest
# test of its own.
function(playhost_tests area)
  cmake_parse_arguments(ARG "EACH_SUITE" "" "LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/Engine/Tests/${area}/*.cpp")
  add_executable(tests_${area} ${sources})
  target_include_directories(tests_${area} PRIVATE "${CMAKE_SOURCE_DIR}/Engine/Tests")
  target_link_libraries(tests_${area} PRIVATE ${ARG_LIBS} test_support test_user_folders GTest::gtest
                                              GTest::gtest_main)
  playhost_executable(tests_${area})
  playhost_compile_speed(tests_${area} tests)
  playhost_test_code(tests_${area})
  if("PkgConfig::SDL2" IN_LIST ARG_LIBS)
    playhost_own_pch(tests_${area})
  endif()
  if(PLAYHOST_TEST_EACH_CASE)
    if(ARG_ENVIRONMENT)
      gtest_discover_tests(tests_${area} PROPERTIES LABELS ${area} ENVIRONMENT "${ARG_ENVIRONMENT}" DISCOVERY_TIMEOUT 300)
    else()
      gtest_discover_tests(tests_${area} PROPERTIES LABELS ${area} DISCOVERY_TIMEOUT 300)
    endif()
  elseif(ARG_EACH_SUITE)
    playhost_suite_tests(tests_${area} ${area} "${ARG_ENVIRONMENT}" ${sources})
  else()
    # One CTest test per runner, all its cases in one process; only failures are printed.
    add_test(NAME tests_${area} COMMAND tests_${area} --gtest_brief=1)
    set_tests_properties(tests_${area} PROPERTIES LABELS ${area} TIMEOUT 1800)
    if(ARG_ENVIRONMENT)
      set_tests_properties(tests_${area} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
  endif()
endfunction()

# playhost_hlsl_shaders(<target> <output-dir> <file.hlsl>... [STAGES <vs|gs|ps|cs>...]): compiles
# each file's entry point of each stage (VSMain, GSMain, PSMain, CSMain; vs and ps when no stages
# are named) to SPIR-V (<output-dir>/<name>.<stage>.spv) with glslang, with the binding shifts of
# the Vulkan device (b# -> #, t# -> 16 + #, s# -> 144 + #, u# -> 160 + #), as target <target>.
function(playhost_hlsl_shaders target output_dir)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "STAGES")
  if(NOT ARG_STAGES)
    set(ARG_STAGES vs ps)
  endif()
  set(stage_entries "")
  foreach(suffix IN LISTS ARG_STAGES)
    if(suffix STREQUAL "vs")
      list(APPEND stage_entries "vert,VSMain,vs")
    elseif(suffix STREQUAL "gs")
      list(APPEND stage_entries "geom,GSMain,gs")
    elseif(suffix STREQUAL "ps")
      list(APPEND stage_entries "frag,PSMain,ps")
    elseif(suffix STREQUAL "cs")
      list(APPEND stage_entries "comp,CSMain,cs")
    else()
      message(FATAL_ERROR "playhost_hlsl_shaders: unknown stage ${suffix}")
    endif()
  endforeach()
  find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)
  set(outputs "")
  foreach(shader IN LISTS ARG_UNPARSED_ARGUMENTS)
    get_filename_component(shader_name "${shader}" NAME_WE)
    foreach(stage_entry IN LISTS stage_entries)
      string(REPLACE "," ";" stage_entry "${stage_entry}")
      list(GET stage_entry 0 stage)
      list(GET stage_entry 1 entry)
      list(GET stage_entry 2 suffix)
      set(output "${output_dir}/${shader_name}.${suffix}.spv")
      add_custom_command(OUTPUT "${output}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${output_dir}"
        COMMAND ${GLSLANG_VALIDATOR} -D -V -S ${stage} -e ${entry} --shift-cbuffer-binding 0 --shift-texture-binding 16
                --shift-sampler-binding 144 --shift-UAV-binding 160 --hlsl-iomap -fhlsl_functionality1 --quiet -o "${output}"
                "${shader}"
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

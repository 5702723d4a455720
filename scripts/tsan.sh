#!/usr/bin/env bash
# Builds the core and resource test runners with ThreadSanitizer in build/tsan and runs the
# tests of the job scheduler, the thread pool, job waits and dependencies, the event log (events
# from many threads into one log, a storage taking events while it writes pages), every resource
# test (the asynchronous loader, the queued main-thread actions, container streams, archives
# and locations, whose locks must keep one order; the handle record cache), the particle
# entries copied and released on two job workers, two particle buckets stepped at once
# on two workers, the job completion counter, trigger jobs and the frame job group, and a bucket's simulation job submitting its
# vertex jobs on the scheduler's workers, and the audience-voting client's connect, receive and
# send threads against the TCP room server (its sources and tests need nothing else of the
# engine, so they are built on their own), and the GPU and render test runners on lavapipe (the
# Vulkan device's submissions and fence waits, the shader translator's process, the render
# thread's hand-over of frames, devices and dynamic draw records). The driver is not built with
# the sanitizer: scripts/tsan-driver.supp names the reports inside it, and nothing else. Not part
# of every CI run: run it after changing any of them.
#
#   bash scripts/tsan.sh [jobs, default 3]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
deps="${PLAYHOST_DEPS:-$root/.deps}"
build="$root/build/tsan"
jobs="${1:-3}"
cmake -S "$root" -B "$build" -G Ninja -DPLAYHOST_DEPS_DIR="$deps" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DPLAYHOST_SANITIZE=OFF -DPLAYHOST_BENCHMARKS=OFF -DPLAYHOST_UNITY=ON >/dev/null
# A warning fails the run as well (GCC's checks at -O1 see more than the other builds' do), at
# its end: the tests run first, since a warning says nothing of the threads. The units that warned
# are compiled again by the next run (their objects go), so a warning shows until it is mended.
cmake --build "$build" -j "$jobs" --target tests_core tests_resource tests_app tests_particles tests_gpu tests_render \
  2>&1 | tee "$build/build.log"
warned=""
if grep -q "warning:" "$build/build.log"; then
  grep -E -A6 "warning:" "$build/build.log" | head -n 60
  awk '/^\[[0-9]+\/[0-9]+\] Building (C|CXX) object /{unit=$NF} /warning:/{if (unit != "") print unit}' \
    "$build/build.log" | sort -u | (cd "$build" && xargs -r rm -f)
  warned="$(grep -oE '^[^ :]+:[0-9]+:[0-9]+: warning:' "$build/build.log" | cut -d: -f1-2 | sed "s|^$root/||" | sort -u)"
  echo "tsan: the build printed warnings at $(echo $warned); the tests run all the same, and the run fails at their end"
fi
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
"$build/Engine/Tests/tests_core" --gtest_filter='JobSchedulerTest*:ThreadPoolTest*:JobWaitTest*:JobDependencyTest*:EventLogTest*:JobCompletionCounter*:JobTriggerTest*'
"$build/Engine/Tests/tests_resource"
"$build/Engine/Tests/tests_app" --gtest_filter='EventStorageTest*'
"$build/Engine/Tests/tests_particles" --gtest_filter='ParticleEntryThreads*:ParticleSimulationThreads*:ParticleFrameJobs.SimulationJob*'
g++ -std=c++20 -O1 -g -fsanitize=thread -I"$root/Engine/GameEngine" -I"$root/Engine/Tests" \
  -isystem "$deps/jsoncpp/include" "$root"/Engine/GameEngine/online/kelnet/*.cpp \
  "$root/Engine/Tests/online/kelnet/KelNetCoreTest.cpp" "$root/Engine/Tests/support/loopback/LoopbackRoomServer.cpp" \
  "$deps"/jsoncpp/src/lib_json/json_{reader,value,writer}.cpp \
  -lgtest -lgtest_main -pthread -o "$build/kelnet_tsan"
"$build/kelnet_tsan"
(
  export VK_ICD_FILENAMES="$(ls /usr/share/vulkan/icd.d/lvp_icd.*.json | head -1)" LP_NUM_THREADS=2
  export PLAYHOST_SHADER_TRANSLATOR="$build/Engine/GameEngine/playhost_shader_translator"
  export TSAN_OPTIONS="$TSAN_OPTIONS:suppressions=$root/scripts/tsan-driver.supp"
  "$build/Engine/Tests/tests_gpu"
  "$build/Engine/Tests/tests_render"
)
if [ -n "$warned" ]; then
  echo "tsan: the tests are clean, but the build printed warnings at" $warned
  exit 1
fi
echo "tsan: clean"

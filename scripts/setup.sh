#!/usr/bin/env bash
# Installs what the build needs on a Debian machine and fetches the sources of Lua 5.2 and
# jsoncpp, which the build compiles as static libraries (Debian ships no static jsoncpp, and
# its shared one would bring the shared C++ runtime into every start of the program).
# Installing needs root: the Debian packages go in through apt-get (with sudo when not run
# as root), and a deb-src entry is added to apt's sources when there is none, so that
# apt-get can fetch the source packages. Says what it does as it goes. Safe to run again:
# it installs only what is missing and keeps the source trees that are already in place.
#
# PLAYHOST_SETUP=0 skips it (on a machine already set up): every command that runs it first
# (scripts/test.sh, play.sh, bench.sh, tsan.sh, fuzz.sh, clang-check.sh) then starts at once.
set -euo pipefail

if [ "${PLAYHOST_SETUP:-1}" = "0" ]; then
  echo "setup: skipped (PLAYHOST_SETUP=0)"
  exit 0
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${PLAYHOST_DEPS:-$root/.deps}"

packages=(
  build-essential cmake ninja-build ccache dpkg-dev pkg-config
  libcurl4-openssl-dev libssl-dev zlib1g-dev libyajl-dev rapidjson-dev
  libspeex-dev libboost-dev libsdl2-dev libzstd-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libgtest-dev libgmock-dev libbenchmark-dev libmimalloc-dev libdeflate-dev libunwind-dev
)
packages+=(python3)  # the one-definition check (scripts/one-definition-check.py)
packages+=(libopenal-dev libsndfile1-dev)  # the sound back end: OpenAL Soft mixing, libsndfile decoding
packages+=(mesa-vulkan-drivers libvulkan-dev glslang-tools glslang-dev libpng-dev)  # the Vulkan device (lavapipe), HLSL shaders, PNG reference images
packages+=(xvfb)  # the X server the window tests present to
packages+=(xdotool)  # CI's play in a window: a player's key presses (scripts/play-check.sh)
packages+=(lld)  # links the test runners in a fraction of the default linker's time
packages+=(libvkd3d-dev)  # Direct3D shader bytecode translated to SPIR-V (libvkd3d-shader1)
packages+=(libfreetype-dev fonts-dejavu-core)  # the build-time font generator and the font it rasterises
# The test build's compiler and the fuzz build's (scripts/fuzz.sh), with clang's sanitizer and
# libFuzzer run-time libraries (not a dependency of the compiler package).
packages+=(clang libclang-rt-dev)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# apt needs a deb-src entry for the same suite as the binary packages to fetch the sources.
ensure_deb_src() {
  if grep -rqs '^\(Types:.*deb-src\|deb-src \)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 1
  fi
  local out=/etc/apt/sources.list.d/playhost-deb-src
  echo "setup: adding a deb-src entry to apt's sources ($out.*) to fetch the lua5.2 and libjsoncpp source packages"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      | "${sudo_cmd[@]}" tee "$out.sources" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      | "${sudo_cmd[@]}" tee "$out.list" >/dev/null
  else
    echo "setup: no apt source list found to derive a deb-src entry from" >&2
    exit 1
  fi
  return 0
}

need_update=0
if [ ${#missing[@]} -gt 0 ]; then need_update=1; fi
lua_dir="$deps/lua5.2"
jsoncpp_dir="$deps/jsoncpp"
if [ ! -f "$lua_dir/.playhost-patched" ] || [ ! -f "$jsoncpp_dir/.playhost-fetched" ]; then
  if ensure_deb_src; then need_update=1; fi
fi

if [ "$need_update" -eq 1 ]; then
  echo "setup: updating apt's package lists${sudo_cmd:+ (through sudo)}"
  "${sudo_cmd[@]}" apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing the Debian packages ${missing[*]}${sudo_cmd:+ (through sudo)}"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
else
  echo "setup: the Debian packages the build needs are installed"
fi

if [ ! -f "$lua_dir/.playhost-patched" ]; then
  echo "setup: fetching Debian's lua5.2 source package"
  rm -rf "$deps/lua-src" "$lua_dir"
  mkdir -p "$deps/lua-src"
  (cd "$deps/lua-src" && apt-get source -qq lua5.2 >/dev/null 2>&1) || {
    echo "setup: 'apt-get source lua5.2' failed" >&2; exit 1; }
  src="$(find "$deps/lua-src" -maxdepth 1 -type d -name 'lua5.2-*' | head -n 1)"
  [ -n "$src" ] || { echo "setup: lua5.2 source tree not found" >&2; exit 1; }
  mv "$src" "$lua_dir"
  rm -rf "$deps/lua-src"
  bash "$root/scripts/patch-lua-float.sh" "$lua_dir/src/luaconf.h"
  # Debian's rules write this header at configure time; luaconf.h includes it.
  multiarch="$(gcc -print-multiarch 2>/dev/null || true)"
  printf '#ifndef _LUA_DEB_MULTIARCH_\n#define _LUA_DEB_MULTIARCH_\n#define DEB_HOST_MULTIARCH "%s"\n#endif\n' \
    "${multiarch:-x86_64-linux-gnu}" > "$lua_dir/src/lua5.2-deb-multiarch.h"
  touch "$lua_dir/.playhost-patched"
fi

# jsoncpp (the audience-voting client's JSON): the library's three sources and its headers,
# built by cmake/Jsoncpp.cmake. apt-get source applies Debian's patches.
if [ ! -f "$jsoncpp_dir/.playhost-fetched" ]; then
  echo "setup: fetching Debian's libjsoncpp source package"
  rm -rf "$deps/jsoncpp-src" "$jsoncpp_dir"
  mkdir -p "$deps/jsoncpp-src"
  (cd "$deps/jsoncpp-src" && apt-get source -qq libjsoncpp >/dev/null 2>&1) || {
    echo "setup: 'apt-get source libjsoncpp' failed" >&2; exit 1; }
  src="$(find "$deps/jsoncpp-src" -maxdepth 1 -type d -name 'libjsoncpp-*' | head -n 1)"
  [ -n "$src" ] || { echo "setup: libjsoncpp source tree not found" >&2; exit 1; }
  for f in src/lib_json/json_reader.cpp src/lib_json/json_value.cpp src/lib_json/json_writer.cpp \
           include/json/json.h; do
    [ -f "$src/$f" ] || { echo "setup: libjsoncpp source tree has no $f" >&2; exit 1; }
  done
  mv "$src" "$jsoncpp_dir"
  rm -rf "$deps/jsoncpp-src"
  touch "$jsoncpp_dir/.playhost-fetched"
fi

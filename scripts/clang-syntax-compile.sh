#!/usr/bin/env bash
# Compiler launcher of the clang check (PLAYHOST_SYNTAX_ONLY) and of the benchmark programs in the
# test command's build (PLAYHOST_BENCHMARKS_COMPILE_ONLY): runs the compile it is given with
# -fsyntax-only, so the compiler parses and checks every unit (templates instantiated, constant
# evaluation included) without generating code, and leaves an empty object file for the build tool.
# A precompiled header is made as usual: the units that read it are the ones checked.
for arg in "$@"; do
  if [ "$arg" = "c++-header" ] || [ "$arg" = "c-header" ]; then exec "$@"; fi
done
out=""
args=()
while [ $# -gt 0 ]; do
  if [ "$1" = "-o" ]; then
    out="$2"
    shift 2
    continue
  fi
  args+=("$1")
  shift
done
"${args[@]}" -fsyntax-only || exit $?
if [ -n "$out" ]; then : >"$out"; fi

#!/usr/bin/env bash
# Compiler launcher of the clang check (PLAYHOST_SYNTAX_ONLY): runs the compile it is given with
# -fsyntax-only, so clang parses and checks every unit (constant evaluation included) without
# generating code, and leaves an empty object file for the build tool.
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

#!/usr/bin/env bash
# The one-definition check on a small tree: it names a class defined in two engine areas and
# one defined in the engine and again in a test runner, and nothing else (anonymous
# namespaces, specialisations, forward declarations, nested and local classes, named
# namespaces, and one name in two different runners are all fine).
set -euo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/one-definition-check.py"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/Engine/GameEngine/{a,b} "$tree"/Engine/Tests/{x,y,support}

cat >"$tree/Engine/GameEngine/a/A.h" <<'SRC'
#pragma once
class Twice { int mA; };
struct Forward;
template <class T> struct Holder { T mValue; };
template <> struct Holder<int> { int mValue; };
enum class Kind { eOne };
namespace inner { class Named {}; }
class Outer { struct Nested {}; };
SRC
cat >"$tree/Engine/GameEngine/b/B.cpp" <<'SRC'
#include "a/A.h"
// class Twice { commented out };
const char* kText = "struct Twice {";
namespace { class Twice {}; struct Forward {}; }
template <> struct Holder<float> { float mValue; };
namespace other { class Named {}; }
class Another { struct Nested {}; };
void Run() { struct Local {}; }
struct Twice final : Holder<int> { int mB; };
SRC
cat >"$tree/Engine/Tests/x/XTest.cpp" <<'SRC'
struct Outer { int mInTests; };
class PerRunner {};
void Local() { struct Local2 {}; }
SRC
cat >"$tree/Engine/Tests/y/YTest.cpp" <<'SRC'
class PerRunner {};
SRC

status=0
out="$(python3 "$check" "$tree")" || status=$?
echo "$out"
fail() { echo "FAIL: $1"; exit 1; }
[ "$status" -eq 1 ] || fail "the check did not fail on a clash (status $status)"
grep -q "class 'Twice' is defined more than once" <<<"$out" || fail "the clash between two areas is not named"
grep -q "Engine/GameEngine/b/B.cpp:9" <<<"$out" || fail "the second definition's line is not named"
grep -q "class 'Outer' is defined more than once" <<<"$out" || fail "a test runner's clash with the engine is not named"
clashes="$(grep -c "is defined more than once" <<<"$out")"
[ "$clashes" -eq 2 ] || fail "expected 2 clashes, found $clashes"
echo "PASS"

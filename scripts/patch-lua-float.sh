#!/usr/bin/env bash
# Makes lua_Number a 32-bit float in Lua 5.2's luaconf.h, with number formatting and parsing
# to match: floats are read with strtof, the math library uses the float functions, and
# numbers print as whole numbers when they are whole, else with a float's 7 significant digits.
set -euo pipefail
conf="$1"
grep -q '^#define LUA_NUMBER_DOUBLE$' "$conf" || { echo "patch-lua-float: unexpected luaconf.h" >&2; exit 1; }
sed -i \
  -e 's/^#define LUA_NUMBER_DOUBLE$/#define LUA_NUMBER_FLOAT/' \
  -e 's/^#define LUA_NUMBER\tdouble$/#define LUA_NUMBER\tfloat/' \
  -e 's/^#define LUA_NUMBER_SCAN\t\t"%lf"$/#define LUA_NUMBER_SCAN\t\t"%f"/' \
  -e 's/^#define LUA_NUMBER_FMT\t\t"%.14g"$/#define LUA_NUMBER_FMT\t\t"%.7g"/' \
  -e 's/^#define lua_number2str(s,n)\tsprintf((s), LUA_NUMBER_FMT, (n))$/#define lua_number2str(s,n)\t(((n) < 1e15f \&\& (n) > -1e15f \&\& (n) == (lua_Number)(long long)(n)) ? sprintf((s), "%.0f", (double)(n)) : sprintf((s), LUA_NUMBER_FMT, (double)(n)))/' \
  -e 's/^#define l_mathop(x)\t\t(x)$/#define l_mathop(x)\t\t(x##f)/' \
  -e 's/^#define lua_str2number(s,p)\tstrtod((s), (p))$/#define lua_str2number(s,p)\tstrtof((s), (p))/' \
  -e 's/^#define lua_strx2number(s,p)\tstrtod((s), (p))$/#define lua_strx2number(s,p)\tstrtof((s), (p))/' \
  "$conf"
for want in 'define LUA_NUMBER\tfloat' 'LUA_NUMBER_SCAN\t\t"%f"' 'l_mathop(x)\t\t(x##f)' 'strtof((s), (p))' '"%.0f"'; do
  grep -qF "$(printf "%b" "$want")" "$conf" || { echo "patch-lua-float: could not apply '$want'" >&2; exit 1; }
done

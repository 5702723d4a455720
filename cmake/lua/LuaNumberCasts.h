/* Included ahead of every Lua source file (see cmake/Lua52.cmake). Lua's numbers are 32-bit
** floats here, and its stock number-to-integer macros are plain casts, which are undefined
** for NaN and for values beyond the target range: a script literal of 2^31 is enough. These
** conversions saturate instead (NaN gives 0), and the unsigned one keeps Lua's modulo 2^32
** behaviour for finite values. llimits.h only defines its own macros when these are absent.
*/
#ifndef PLAYHOST_LUA_NUMBER_CASTS_H
#define PLAYHOST_LUA_NUMBER_CASTS_H

#include <limits.h>
#include <math.h>

static inline int playhost_lua_num2int(double n) {
  if (n != n) return 0;
  if (n >= 2147483648.0) return INT_MAX;
  if (n <= -2147483648.0) return INT_MIN;
  return (int)n;
}

static inline long long playhost_lua_num2ll(double n) {
  if (n != n) return 0;
  if (n >= 9223372036854775808.0) return LLONG_MAX;
  if (n <= -9223372036854775808.0) return LLONG_MIN;
  return (long long)n;
}

/* Modulo 2^64 for values a long long holds (so -1 is all ones, as string.format's "%x"
** shows it), saturated beyond. */
static inline unsigned long long playhost_lua_num2ull(double n) {
  if (n != n) return 0;
  if (n >= 18446744073709551616.0) return ULLONG_MAX;
  if (n >= 9223372036854775808.0) return (unsigned long long)n;
  return (unsigned long long)playhost_lua_num2ll(n);
}

static inline unsigned int playhost_lua_num2unsigned(double n) {
  double m;
  if (n != n || n - n != 0.0) return 0; /* NaN or infinite */
  m = fmod(n, 4294967296.0);
  if (m < 0.0) m += 4294967296.0;
  if (m >= 4294967296.0) m = 0.0;
  return (unsigned int)m;
}

#define lua_number2int(i,n)	((i)=playhost_lua_num2int((double)(n)))
#define lua_number2integer(i,n)	((i)=(lua_Integer)playhost_lua_num2ll((double)(n)))
#define lua_number2unsigned(i,n)	((i)=(lua_Unsigned)playhost_lua_num2unsigned((double)(n)))

#endif

#pragma once
// Small numeric routines shared by the lighting set-up and the particle code.
#include <cstdint>

// x to the integer power n by repeated squaring over the bits of |n| (starting from 1); a
// negative n gives the reciprocal; n = 0 gives 1.
float PowInt(float x, int32_t n);

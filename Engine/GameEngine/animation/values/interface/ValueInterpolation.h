#pragma once
// The blend and curve rules of every animated value type: those of the plain value types
// (containers/ValueInterpolation.h) and, here, those of resource handles:
//
//   type                 Lerp(a, b, t)          curve result
//   Handle<X>            b                      P3  (v * s = v, a + b = b)
#include "containers/ValueInterpolation.h"
#include "resource/handles/Handle.h"

// Handles: a blend takes the second handle whatever t; addition keeps the right operand, so
// every coefficient of a curve is P3 and so is its value.
template <class X>
struct ValueInterpolation<Handle<X>> {
    static Handle<X> Lerp(const Handle<X>&, const Handle<X>& b, float) { return b; }
    class Curve {
    public:
        Curve(const Handle<X>&, const Handle<X>&, const Handle<X>&, const Handle<X>& p3) : mP3(p3) {}
        Handle<X> Evaluate(float) const { return mP3; }

    private:
        Handle<X> mP3;
    };
};

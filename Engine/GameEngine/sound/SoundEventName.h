#pragma once
// How sound event names animate (the names themselves: core/SoundEventName.h). A blend takes
// the second value's names at the middle (keeping the first's kind); a curve answers its first
// point P0.
#include "containers/ValueInterpolation.h"
#include "core/SoundEventName.h"

template <int N>
struct ValueInterpolation<SoundEventName<N>> {
    static SoundEventName<N> Lerp(const SoundEventName<N>& a, const SoundEventName<N>& b, float t) {
        SoundEventName<N> out(a);
        if (t >= 0.5f)
            out = b;  // the names only
        return out;
    }
    class Curve {
    public:
        Curve(const SoundEventName<N>& p0, const SoundEventName<N>&, const SoundEventName<N>&,
              const SoundEventName<N>&)
            : mP0(p0) {}
        SoundEventName<N> Evaluate(float) const { return mP0; }

    private:
        SoundEventName<N> mP0;
    };
};

#pragma once
// Decode state of compressed keys, kept per playback controller.
//
// A keys object is shared by every controller that plays its animation, and skeleton and
// vertex evaluation may run on job workers, so the keys object itself stays read-only while
// it is evaluated. Each controller keeps its own decode state as object data, keyed by the
// keys object's address; a state carries the serial number of the keys it was made for, so a
// state left behind by keys that were destroyed (or filled anew) at the same address is
// thrown away rather than decoded against bytes that are gone.
//
// Without a controller there is nowhere to keep state: the caller's local state is started
// afresh, which decodes from the first key on every call but gives the same value.
#include <cstdint>

#include "core/text/Symbol.h"
#include "script/runtime/PlaybackController.h"

// A serial number no keys object has had before (never 0).
uint32_t NextCompressedKeysSerial();

template <class State>
struct CompressedDecodeContext {
    uint32_t mKeysSerial = 0;
    State mState;
};

// The state of the keys object at `pKeys` (serial `serial`) under `controller`: the one the
// controller keeps, started from `fresh` when it has none or one of other keys; `local`,
// started from `fresh`, without a controller or when the controller cannot keep another.
template <class State>
State& FindDecodeState(PlaybackController* controller, const void* pKeys, uint32_t serial, const State& fresh,
                       State& local) {
    if (controller == nullptr) {
        local = fresh;
        return local;
    }
    using Context = CompressedDecodeContext<State>;
    const Symbol key(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pKeys)));
    Context* context = controller->GetObjData<Context>(key);
    if (context == nullptr) {
        Context* created = new Context{serial, fresh};
        context = controller->AddObjData(created, key);
        if (context == nullptr) {
            delete created;
            local = fresh;
            return local;
        }
    } else if (context->mKeysSerial != serial) {
        context->mKeysSerial = serial;
        context->mState = fresh;
    }
    return context->mState;
}

#pragma once
// JSON text into one script value, built directly on the script stack from yajl's callbacks
// (comments allowed, UTF-8 checked). Arrays and objects become tables (a null element leaves
// no entry, so [1,null,3] gives {1,3}); object keys made only of decimal digits become number
// keys ("012" gives 12, "" gives 0); numbers are the script runtime's 32-bit floats; a string
// "#symbol:" followed by hexadecimal digits becomes that Symbol.
//
//     ScriptJsonParser parser(L);
//     if (parser.Parse(text)) { /* one new value on top of L */ } else { /* parser.mError */ }
//
// Nesting deeper than kMaxDepth, or a script stack that cannot grow, fails the parse. On the
// main thread, one parser per call.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/text/String.h"

struct lua_State;

class ScriptJsonParser {
public:
    static constexpr int32_t kMaxDepth = 100;

    enum State : int32_t {
        eState_Value = 1,  // a value is expected (its key, if any, is on the stack)
        eState_Array = 2,
        eState_Object = 3,
        eState_Bottom = 4,
    };

    explicit ScriptJsonParser(lua_State* L);

    // True with exactly one new value on top of the stack; false with the error in mError
    // (values already pushed stay; the caller clears the stack).
    bool Parse(const String& text);

    String mError;

    // The steps the yajl callbacks take (public for the callbacks only).
    bool ValueStart();
    bool ValueEnd();
    bool ContainerStart(State state);
    bool ContainerEnd();
    bool PushKey(const unsigned char* text, size_t length);
    bool PushString(const unsigned char* text, size_t length);
    lua_State* GetState() const { return mpState; }

private:
    int32_t Top() const { return mStates[mStates.GetSize() - 1]; }
    void StoreIntoParent();

    lua_State* mpState;
    DCArray<int32_t> mStates;
    int32_t mDepth = 0;
};

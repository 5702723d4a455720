#pragma once
// A script value as compact JSON text over yajl's generator. Arrays are tables whose k-th
// key in traversal order is the number k; other tables become objects (number keys written
// as their text; any other key, or a number that is not finite, makes the whole text empty).
// Numbers print like "%g" (1000000 gives 1e+06); a Symbol becomes "#symbol:" and 16
// upper-case hex digits; a wrapped engine object "#scriptObject:1"; a table met a second time
// (a cycle, or a shared table), nesting deeper than kMaxDepth, functions, threads and other
// userdata write null.
//
//     ScriptJsonWriter writer;
//     String text = writer.ToJson(L, 1);
#include <cstdint>

#include "containers/Set.h"
#include "core/text/String.h"

struct lua_State;
struct yajl_gen_t;

class ScriptJsonWriter {
public:
    static constexpr int32_t kMaxDepth = 100;

    ScriptJsonWriter();
    ~ScriptJsonWriter();
    ScriptJsonWriter(const ScriptJsonWriter&) = delete;
    ScriptJsonWriter& operator=(const ScriptJsonWriter&) = delete;

    // The JSON text of the value at `index`; the empty text when JSON cannot hold a part of it
    // (a table key that is neither a string nor a number, a number that is not finite), rather
    // than a text with that part silently missing.
    String ToJson(lua_State* L, int index);

    // Whether the table at `index` is written as an array.
    static bool IsArrayTable(lua_State* L, int index);

    String mResult;

private:
    void WriteValue(lua_State* L, int index, int32_t depth);
    void WriteTable(lua_State* L, int index, int32_t depth);
    void WriteKey(lua_State* L, int index, bool* pOutWritten);
    void WriteNumber(double value);
    void WriteString(const char* text, size_t length);

    yajl_gen_t* mpGenerator;
    Set<const void*> mVisited;
    bool mbRefused = false;
};

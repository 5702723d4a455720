/*
 * Turns yajl's C callbacks into JsonEvent objects for one handler. ParseStream and ParseBytes each
 * supply a function that yields the next block, and JsonEventRun feeds those blocks to a yajl
 * handle whose context pointer is the handler. The static callbacks cast that pointer back, build
 * an event and pass it on at once, so the handler runs inside the parse call. No state outlives a
 * run.
 */
#include "online/syncfs/JsonEvent.h"

#include <yajl/yajl_parse.h>

#include <functional>

#include "resource/streams/base/DataStream.h"

bool JsonEvent::operator==(const JsonEvent& other) const {
    if (mType != other.mType)
        return false;
    switch (mType) {
    case eBool:
        return mValue.mBool == other.mValue.mBool;
    case eInteger:
        return mValue.mInteger == other.mValue.mInteger;
    case eDouble:
        return !(mValue.mDouble < other.mValue.mDouble) && !(mValue.mDouble > other.mValue.mDouble);
    case eString:
    case eMapKey:
        return mText == other.mText;
    default:
        return true;
    }
}

// An opening bracket or a key leaves a value still to come. For {"a":[1]} the answer is false at
// {, a and [, then true at 1, ] and }.
bool JsonEvent::EndsValue() const {
    switch (mType) {
    case eNull:
    case eBool:
    case eInteger:
    case eDouble:
    case eString:
    case eEndMap:
    case eEndArray:
        return true;
    default:
        return false;
    }
}

namespace {

// The cast is unchecked: the context given to yajl_alloc must be a JsonEvent::Handler pointer, not
// a pointer to a derived class.
JsonEvent::Handler& JsonEventHandlerOf(void* context) {
    return *static_cast<JsonEvent::Handler*>(context);
}

// The 1 returned by the callbacks tells yajl to go on; a 0 cancels the parse.
int JsonEvent_Emit(void* context, JsonEvent::Type type) {
    JsonEventHandlerOf(context).HandleEvent(JsonEvent(type));
    return 1;
}

int JsonEvent_OnNull(void* context) {
    return JsonEvent_Emit(context, JsonEvent::eNull);
}

int JsonEvent_OnBoolean(void* context, int value) {
    JsonEvent event(JsonEvent::eBool);
    event.mValue.mBool = value != 0;
    JsonEventHandlerOf(context).HandleEvent(event);
    return 1;
}

// yajl 2 hands 64-bit integers; a value past 32 bits is an error of the document, as the
// 32-bit parser it stands in for reported it.
int JsonEvent_OnInteger(void* context, long long value) {
    // Returning 0 makes yajl_parse report a cancelled parse, so the run ends as false and the
    // handler never sees the number: 2147483647 passes, 2147483648 does not.
    if (value < JsonEventCallbacks::kIntegerMin || value > JsonEventCallbacks::kIntegerMax)
        return 0;
    JsonEvent event(JsonEvent::eInteger);
    event.mValue.mInteger = static_cast<int32_t>(value);
    JsonEventHandlerOf(context).HandleEvent(event);
    return 1;
}

int JsonEvent_OnDouble(void* context, double value) {
    JsonEvent event(JsonEvent::eDouble);
    event.mValue.mDouble = value;
    JsonEventHandlerOf(context).HandleEvent(event);
    return 1;
}

// yajl's text has no terminating null, so the length has to travel with the pointer into the view.
int JsonEvent_OnText(void* context, JsonEvent::Type type, const unsigned char* text, size_t length) {
    JsonEvent event(type, std::string_view(reinterpret_cast<const char*>(text), length));
    JsonEventHandlerOf(context).HandleEvent(event);
    return 1;
}

int JsonEvent_OnString(void* context, const unsigned char* text, size_t length) {
    return JsonEvent_OnText(context, JsonEvent::eString, text, length);
}

int JsonEvent_OnMapKey(void* context, const unsigned char* text, size_t length) {
    return JsonEvent_OnText(context, JsonEvent::eMapKey, text, length);
}

int JsonEvent_OnStartMap(void* context) {
    return JsonEvent_Emit(context, JsonEvent::eStartMap);
}

int JsonEvent_OnEndMap(void* context) {
    return JsonEvent_Emit(context, JsonEvent::eEndMap);
}

int JsonEvent_OnStartArray(void* context) {
    return JsonEvent_Emit(context, JsonEvent::eStartArray);
}

int JsonEvent_OnEndArray(void* context) {
    return JsonEvent_Emit(context, JsonEvent::eEndArray);
}

// No number callback: yajl converts numbers itself and calls the integer or double one.
const yajl_callbacks kJsonEventCallbackTable = {
    JsonEvent_OnNull,     JsonEvent_OnBoolean,  JsonEvent_OnInteger, JsonEvent_OnDouble,
    nullptr,              JsonEvent_OnString,   JsonEvent_OnStartMap, JsonEvent_OnMapKey,
    JsonEvent_OnEndMap,   JsonEvent_OnStartArray, JsonEvent_OnEndArray,
};

// Feeds blocks from `next` (which returns false at the end) and completes the parse; every
// block is read even after an error.
bool JsonEventRun(JsonEvent::Handler& handler, const std::function<bool(const unsigned char*&, size_t&)>& next) {
    // yajl keeps the address of the handler, which must therefore outlive the run. Without a
    // handle the function returns before it asks for a block.
    yajl_handle handle = yajl_alloc(&kJsonEventCallbackTable, nullptr, &handler);
    if (handle == nullptr)
        return false;
    yajl_config(handle, yajl_allow_comments, 1);
    bool ok = true;
    bool failed = false;
    const unsigned char* block = nullptr;
    size_t size = 0;
    size_t fed = 0;
    while (next(block, size)) {
        fed += size;
        // Going back to `next` instead of leaving the loop is what reads the source to its end
        // after an error.
        if (failed)
            continue;
        // A token cut by a block's end is kept in yajl's own buffer, so `next` may reuse its
        // memory for the following block.
        const yajl_status status = yajl_parse(handle, block, size);
        if (status != yajl_status_ok) {
            ok = false;
            failed = true;  // yajl refuses further blocks once it reported an error
        }
    }
    // An empty text is an empty document (yajl 2 would call it a premature end).
    if (!failed && fed != 0 && yajl_complete_parse(handle) != yajl_status_ok)
        ok = false;
    yajl_free(handle);
    return ok;
}

}  // namespace

namespace JsonEventCallbacks {

bool ParseStream(const Ptr<DataStream>& stream, JsonEvent::Handler& handler) {
    unsigned char buffer[kBlockSize];
    uint64_t offset = 0;
    return JsonEventRun(handler, [&](const unsigned char*& block, size_t& size) {
        if (stream == nullptr)
            return false;
        DataStreamOp op;
        op.mpBuffer = buffer;
        op.mSize = kBlockSize;
        op.mOffset = offset;
        // A failed read and a read of zero bytes both end the text. A short read is fine, because
        // the offset grows by the bytes really read.
        if (!stream->Read(op) || op.mDone == 0)
            return false;
        offset += op.mDone;
        block = buffer;
        size = op.mDone;
        return true;
    });
}

bool ParseBytes(const char* bytes, size_t size, JsonEvent::Handler& handler) {
    size_t offset = 0;
    return JsonEventRun(handler, [&](const unsigned char*& block, size_t& count) {
        if (offset >= size)
            return false;
        // 2500 bytes go out as blocks of 1024, 1024 and 452. A size of 0 gives no block at all, so
        // `bytes` is not touched.
        count = size - offset < kBlockSize ? size - offset : kBlockSize;
        block = reinterpret_cast<const unsigned char*>(bytes) + offset;
        offset += count;
        return true;
    });
}

}  // namespace JsonEventCallbacks

#pragma once
// A small event layer over yajl's callback parser: every value, key and container bracket of
// a JSON text becomes one JsonEvent handed to a JsonEvent::Handler in document order. Readers
// that need only a few places of a document match the stack of open containers instead of
// building the document (the file-sync manifest reader does).
//
//     struct Counter : JsonEvent::Handler { void HandleEvent(const JsonEvent& e) override { ... } };
//     Counter counter;
//     bool ok = JsonEventCallbacks::ParseStream(stream, counter);
#include <cstdint>
#include <string_view>

#include "core/base/Ptr.h"
#include "core/text/String.h"

class DataStream;

struct JsonEvent {
    enum Type : int32_t {
        eNull = 0,
        eBool = 1,
        eInteger = 2,
        eDouble = 3,
        eString = 4,
        eStartMap = 5,
        eMapKey = 6,
        eEndMap = 7,
        eStartArray = 8,
        eEndArray = 9,
        eEnd = 10,  // no yajl callback: ends a path pattern
    };

    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void HandleEvent(const JsonEvent& event) = 0;
    };

    JsonEvent() = default;
    JsonEvent(Type type) : mType(type) {}
    JsonEvent(Type type, std::string_view text) : mType(type), mText(text) {}

    // Equal types and, by type, equal bools, integers, doubles (two NaNs are equal) or texts.
    bool operator==(const JsonEvent& other) const;
    bool operator!=(const JsonEvent& other) const { return !(*this == other); }

    // True for the events that end a value: scalars and the closing brackets.
    bool EndsValue() const;

    Type mType = eNull;
    // Of eString and eMapKey: a view of the parser's bytes, valid while the event is handled
    // (a handler that keeps an event keeps a copy of its text).
    std::string_view mText;
    union {
        bool mBool;
        int32_t mInteger;
        double mDouble;
    } mValue{};
};

namespace JsonEventCallbacks {

// Integers outside the signed 32-bit range stop the parse as an error: events carry 32-bit
// integers only.
constexpr int64_t kIntegerMin = INT32_MIN;
constexpr int64_t kIntegerMax = INT32_MAX;

// Streams `stream` to yajl in blocks of kBlockSize (comments allowed, UTF-8 checked) and hands
// every event to `handler`. False on a syntax error, invalid UTF-8 or an integer overflow;
// the stream is still read to its end. A null stream parses as empty.
constexpr uint32_t kBlockSize = 1024;
bool ParseStream(const Ptr<DataStream>& stream, JsonEvent::Handler& handler);
// The same over bytes in memory, in blocks of kBlockSize.
bool ParseBytes(const char* bytes, size_t size, JsonEvent::Handler& handler);

}  // namespace JsonEventCallbacks

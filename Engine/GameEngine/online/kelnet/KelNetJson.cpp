/*
 * Turns received text into jsoncpp values and back, with fallbacks in place of errors. Incoming
 * text goes through ParsesWhole into Parse, whose result is always an object; ReadText and ReadRaw
 * then pick members from it, and ToInt turns such text into a bounded number. Write covers the
 * opposite direction. The only state kept between calls is one reader per thread, so calls from
 * different threads share nothing.
 */
#include "online/kelnet/KelNetJson.h"

#include <json/json.h>

#include <cctype>
#include <limits>
#include <memory>
#include <sstream>

namespace KelNetJson {

bool ParsesWhole(const std::string& text, Json::Value& out) {
    // One reader per thread: making one per line costs more than the line's parse.
    thread_local const std::unique_ptr<Json::CharReader> reader = [] {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        return std::unique_ptr<Json::CharReader>(builder.newCharReader());
    }();
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
    } catch (const std::exception&) {
        out = Json::Value();  // a parse stopped by the reader's limits keeps nothing
        return false;
    }
}

Json::Value Parse(const std::string& text) {
    Json::Value value;
    // The result is not checked: of a damaged line the members read before the damage count,
    // as the room server's peers read its lines.
    ParsesWhole(text, value);
    if (!value.isObject())
        return Json::Value(Json::objectValue);
    return value;
}

bool ValueText(const Json::Value& value, std::string& out) {
    switch (value.type()) {
    case Json::nullValue:
        out.clear();
        return true;
    case Json::stringValue:
        out = value.asString();
        return true;
    case Json::booleanValue:
        out = value.asBool() ? "true" : "false";
        return true;
    case Json::intValue:
        out = std::to_string(value.asLargestInt());
        return true;
    case Json::uintValue:
        out = std::to_string(value.asLargestUInt());
        return true;
    case Json::realValue: {
        std::ostringstream stream;
        // The stream's default precision keeps six significant digits and drops trailing zeros, so
        // 2.0 becomes "2" and 2.5 stays "2.5".
        stream << value.asDouble();
        out = stream.str();
        return true;
    }
    default:
        return false;  // arrays and objects have no text
    }
}

std::string ReadText(const Json::Value& message, const char* key, const char* fallback) {
    // The type is tested first because jsoncpp raises an error when isMember is called on an array
    // or a string.
    if (!message.isObject() || !message.isMember(key))
        return fallback;
    std::string text;
    // A null member succeeds here with empty text, so the fallback does not replace it.
    if (!ValueText(message[key], text))
        return fallback;
    return text;
}

std::string ReadRaw(const Json::Value& message, const char* key, const char* fallback) {
    // Stricter than ReadText: a member holding the number 12 gives the fallback, not "12".
    if (!message.isObject() || !message.isMember(key) || !message[key].isString())
        return fallback;
    return message[key].asString();
}

int32_t ToInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap is one past the 32-bit maximum, 2147483648, so that "-2147483648" still converts
        // exactly. Capping at every digit also keeps the 64-bit value from overflowing on long
        // input: "99999999999" stays at 2147483648 and is returned as 2147483647.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            value = int64_t(std::numeric_limits<int32_t>::max()) + 1;  // saturates below
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t SaturatedAdd(int32_t a, int32_t b) {
    const int64_t sum = int64_t(a) + int64_t(b);
    if (sum > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

std::string Write(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    // Empty indentation keeps the whole value on one line, which a line-based protocol depends on.
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

}  // namespace KelNetJson

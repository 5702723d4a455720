#pragma once
// The JSON of the voting room over jsoncpp: lines read without failing on damage, members read
// as text or as raw strings with their defaults, decimal texts to saturated integers, and
// texts written compact (no white space, members in byte order of their keys, a line feed at
// the end).
#include <cstdint>
#include <string>

namespace Json {
class Value;
}

namespace KelNetJson {

// Parses `text`: the members read before a syntax error count; a text that is not a JSON
// object gives an empty object. Never throws.
Json::Value Parse(const std::string& text);
// Whether `text` parses as one JSON document.
bool ParsesWhole(const std::string& text, Json::Value& out);
// The member `key` of an object as text: a string as it is, a number as its decimal text,
// booleans as "true"/"false", null as empty; `fallback` when missing, not an object, an
// array or object value, or equal to it.
std::string ReadText(const Json::Value& message, const char* key, const char* fallback);
// The member as a raw string: `fallback` unless it is a JSON string.
std::string ReadRaw(const Json::Value& message, const char* key, const char* fallback);
// A JSON value (not an array or object) as text; false for arrays and objects.
bool ValueText(const Json::Value& value, std::string& out);
// Leading white space, an optional sign and digits to the first non-digit; 0 without digits;
// saturated at the 32-bit limits.
int32_t ToInt(const std::string& text);
// The compact text of `value` followed by a line feed.
std::string Write(const Json::Value& value);
// The saturated sum of two counts.
int32_t SaturatedAdd(int32_t a, int32_t b);

}  // namespace KelNetJson

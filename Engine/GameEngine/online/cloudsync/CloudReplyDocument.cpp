// Cloud replies through yajl: the two levels the checks read, everything deeper skipped.
#include "online/cloudsync/CloudReplyDocument.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <yajl/yajl_parse.h>

#include "online/shared/StrictJsonText.h"

namespace {

CloudReplyDocument& CloudDocumentOf(void* context) {
    return *static_cast<CloudReplyDocument*>(context);
}

int CloudOnNull(void* context) {
    CloudDocumentOf(context).OnScalar(CloudReplyDocument::Value());
    return 1;
}

int CloudOnBoolean(void* context, int) {
    CloudReplyDocument::Value value;
    value.mKind = CloudReplyDocument::Value::eBool;
    CloudDocumentOf(context).OnScalar(value);
    return 1;
}

// The number's text, so that no length of digits fails the document.
int CloudOnNumber(void* context, const char* text, size_t length) {
    CloudReplyDocument::Value value;
    value.mKind = CloudReplyDocument::Value::eNumber;
    const std::string digits(text, length);
    if (!digits.empty() && digits.find_first_of(".eE") == std::string::npos) {
        errno = 0;
        char* end = nullptr;
        const long long parsed = std::strtoll(digits.c_str(), &end, 10);
        if (errno == 0 && end != nullptr && *end == '\0') {
            value.mbInt64 = true;
            value.mbInt32 = parsed >= INT32_MIN && parsed <= INT32_MAX;
            value.mInteger = parsed;
        }
    }
    CloudDocumentOf(context).OnScalar(value);
    return 1;
}

int CloudOnString(void* context, const unsigned char* text, size_t length) {
    CloudReplyDocument::Value value;
    value.mKind = CloudReplyDocument::Value::eString;
    value.mText = String(reinterpret_cast<const char*>(text), length);
    CloudDocumentOf(context).OnScalar(std::move(value));
    return 1;
}

int CloudOnKey(void* context, const unsigned char* text, size_t length) {
    CloudDocumentOf(context).OnKey(String(reinterpret_cast<const char*>(text), length));
    return 1;
}

int CloudOnStartMap(void* context) {
    CloudDocumentOf(context).OnOpen(CloudReplyDocument::Value::eObject);
    return 1;
}

int CloudOnStartArray(void* context) {
    CloudDocumentOf(context).OnOpen(CloudReplyDocument::Value::eArray);
    return 1;
}

int CloudOnEnd(void* context) {
    CloudDocumentOf(context).OnClose();
    return 1;
}

bool CloudMemberBefore(const std::pair<String, CloudReplyDocument::Value>& member, const String& name) {
    return member.first < name;
}

// In order of their names, the first of each name kept, in a block of their size. A file's
// few members are put in place one by one (stable, and nothing to allocate), many merge-sorted.
void CloseCloudMembers(CloudReplyDocument::Members& members) {
    const auto before = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (members.size() <= 16) {
        for (auto next = members.begin(); next != members.end(); ++next)
            std::rotate(std::upper_bound(members.begin(), next, *next, before), next, next + 1);
    } else {
        std::stable_sort(members.begin(), members.end(), before);
    }
    const auto same = [](const auto& a, const auto& b) { return a.first == b.first; };
    members.erase(std::unique(members.begin(), members.end(), same), members.end());
    members.shrink_to_fit();
}

// Elements of a reply's files hold a few members each: room for them from the start.
constexpr size_t kCloudElementMembers = 8;

const yajl_callbacks kCloudReplyCallbacks = {
    &CloudOnNull,     &CloudOnBoolean, nullptr,           nullptr,    &CloudOnNumber, &CloudOnString,
    &CloudOnStartMap, &CloudOnKey,     &CloudOnEnd,       &CloudOnStartArray, &CloudOnEnd,
};

}  // namespace

bool CloudReplyDocument::Read(const String& text) {
    *this = CloudReplyDocument();
    // A zero byte ends the text, as it always has for these readers: what follows is not read.
    const size_t size = strnlen(text.c_str(), text.size());
    if (!CheckJsonWhitespace(text.c_str(), size, "Cloud sync", "a reply"))
        return false;
    yajl_handle parser = yajl_alloc(&kCloudReplyCallbacks, nullptr, this);
    if (parser == nullptr)
        return false;
    // Strings are bytes here, as the request and manifest writers pass them through: a local
    // file name that is not UTF-8 must read back from the engine's own manifest and replies.
    yajl_config(parser, yajl_dont_validate_strings, 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    const bool parsed = yajl_parse(parser, bytes, size) == yajl_status_ok && yajl_complete_parse(parser) == yajl_status_ok;
    yajl_free(parser);
    if (!parsed || !mbObject) {
        *this = CloudReplyDocument();
        return false;
    }
    CloseCloudMembers(mMembers);
    return true;
}

const CloudReplyDocument::Value* CloudReplyDocument::FindIn(const Members& members, const char* name) {
    const String key(name);
    const auto found = std::lower_bound(members.begin(), members.end(), key, &CloudMemberBefore);
    return found == members.end() || found->first != key ? nullptr : &found->second;
}

const CloudReplyDocument::Value* CloudReplyDocument::Find(const char* name) const {
    return FindIn(mMembers, name);
}

void CloudReplyDocument::OnScalar(Value value) {
    if (mDepth == 1) {
        mbFilesSeen = mbFilesSeen || mKey == "files";
        mMembers.emplace_back(mKey, std::move(value));
    } else if (mDepth == 2 && mbInFiles) {
        mFiles.emplace_back();  // a scalar element: not a file
    } else if (mDepth == 3 && mbInFiles && mFiles.back().mbObject) {
        mFiles.back().mMembers.emplace_back(mElementKey, std::move(value));
    }
}

void CloudReplyDocument::OnKey(const String& key) {
    if (mDepth == 1)
        mKey = key;
    else if (mDepth == 3)
        mElementKey = key;
}

void CloudReplyDocument::OnOpen(Value::Kind kind) {
    if (mDepth == 0) {
        mbObject = kind == Value::eObject;
    } else if (mDepth == 1) {
        Value value;
        value.mKind = kind;
        mMembers.emplace_back(mKey, value);
        // The first "files" member is the one read; a repeated one is skipped.
        const bool files = mKey == "files";
        mbInFiles = files && !mbFilesSeen && kind == Value::eArray;
        mbFilesSeen = mbFilesSeen || files;
    } else if (mDepth == 2 && mbInFiles) {
        mFiles.emplace_back();
        mFiles.back().mbObject = kind == Value::eObject;
        if (kind == Value::eObject)
            mFiles.back().mMembers.reserve(kCloudElementMembers);
    } else if (mDepth == 3 && mbInFiles && mFiles.back().mbObject) {
        Value value;
        value.mKind = kind;
        mFiles.back().mMembers.emplace_back(mElementKey, value);
    }
    ++mDepth;
}

void CloudReplyDocument::OnClose() {
    --mDepth;
    if (mDepth == 2 && mbInFiles && mFiles.back().mbObject)
        CloseCloudMembers(mFiles.back().mMembers);
    if (mDepth == 1)
        mbInFiles = false;
}

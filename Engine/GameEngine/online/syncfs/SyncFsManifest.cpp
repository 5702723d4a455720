/*
 * Turns the JSON listing of a file set into checked entries, or refuses it as a whole. Parse and
 * ParseText empty the manifest and run a ManifestParser, whose HandleEvent keeps a stack of open
 * containers and passes each event to OnRootEvent or OnObjectEvent. Finished entries go through
 * IsFitEntry and the limits into Add, which keeps document order and an index by MD5. Entries
 * accepted before a refusal stay in the manifest, so callers must ask IsValid before they rely on
 * its contents.
 */
#include "online/syncfs/SyncFsManifest.h"

#include <iterator>

#include "core/console/ErrorMacros.h"
#include "resource/locations/ResourceConcreteLocation.h"

namespace SyncFs {

namespace {

// Patterns name the open containers from the outside in. eEnd only terminates them, so the root
// path is one entry long and the object path four.
const JsonEvent kManifestRootPattern[] = {JsonEvent(JsonEvent::eStartMap), JsonEvent(JsonEvent::eEnd)};
const JsonEvent kManifestObjectPattern[] = {JsonEvent(JsonEvent::eStartMap),
                                            JsonEvent(JsonEvent::eMapKey, "objects"),
                                            JsonEvent(JsonEvent::eStartArray), JsonEvent(JsonEvent::eStartMap),
                                            JsonEvent(JsonEvent::eEnd)};

bool ManifestHasHttpScheme(const String& url) {
    return url.StartsWithNoCase("http://") || url.StartsWithNoCase("https://");
}

bool ManifestNameIsOneComponent(const String& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and
        // count as control characters, refusing UTF-8 names.
        const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        if (control || c == '/' || c == '\\' || c == ':' || c == '<' || c == '>' || c == '"' || c == '|' ||
            c == '?' || c == '*')
            return false;
    }
    return true;
}

}  // namespace

Manifest& Manifest::operator=(const Manifest& other) {
    // Without this test, Clear would empty the source before it is copied.
    if (this == &other)
        return *this;
    Clear();
    mbValid = other.mbValid;
    mFsk = other.mFsk;
    mETag = other.mETag;
    // Entries are copied one by one through Add, so the index, the total and the mpSameContent
    // links point into this manifest and not into the other.
    for (const std::unique_ptr<FileInfo>& entry : other.mFiles) {
        auto copy = std::make_unique<FileInfo>();
        copy->mName = entry->mName;
        copy->mUrl = entry->mUrl;
        copy->mMD5 = entry->mMD5;
        copy->mSize = entry->mSize;
        Add(std::move(copy));
    }
    return *this;
}

bool Manifest::Parse(const Ptr<DataStream>& stream) {
    Clear();
    // A parser serves one document only, because nothing resets its mbRefused.
    ManifestParser parser(*this);
    mbValid = parser.Parse(stream);
    return mbValid;
}

bool Manifest::ParseText(const char* text, size_t size) {
    Clear();
    ManifestParser parser(*this);
    mbValid = parser.ParseText(text, size);
    return mbValid;
}

// When nothing could be opened, the result is the validity from before, so true does not prove
// that this resource was read.
bool Manifest::Load(const Ptr<ResourceConcreteLocation>& location, const Symbol& name) {
    if (location == nullptr)
        return mbValid;
    Ptr<DataStream> stream = location->OpenStream(name, ResourceConcreteLocation::eStreamMode_Read, 0);
    if (stream == nullptr)
        return mbValid;
    return Parse(stream);
}

void Manifest::Clear() {
    mFiles.clear();
    mFilesByHash.clear();
    mbValid = false;
    mTotalSize = 0;
}

// Takes ownership and puts the entry at the head of its MD5's chain. If a.txt and then b.txt share
// a hash, the index ends at b.txt, whose mpSameContent is a.txt. The total counts both sizes. Raw
// pointers stay good when mFiles grows, since only the unique_ptrs move.
void Manifest::Add(std::unique_ptr<FileInfo> entry) {
    mTotalSize += entry->mSize;
    // One search of the map: most hashes are new.
    const auto [slot, added] = mFilesByHash.try_emplace(entry->mMD5, entry.get());
    entry->mpSameContent = added ? nullptr : slot->second;
    slot->second = entry.get();
    mFiles.push_back(std::move(entry));
}

const FileInfo* Manifest::FindByHash(const String& md5) const {
    auto found = mFilesByHash.find(md5);
    return found != mFilesByHash.end() ? found->second : nullptr;
}

// Order counts: the same entries listed in another order compare as unequal.
bool Manifest::operator==(const Manifest& other) const {
    if (!mbValid || !other.mbValid)
        return mbValid == other.mbValid;
    if (mFiles.size() != other.mFiles.size())
        return false;
    for (size_t i = 0; i < mFiles.size(); ++i) {
        const FileInfo& a = *mFiles[i];
        const FileInfo& b = *other.mFiles[i];
        if (a.mName != b.mName || a.mMD5 != b.mMD5 || a.mSize != b.mSize || a.mUrl != b.mUrl)
            return false;
    }
    return true;
}

// One spelling is required because hashes are compared as text: an upper-case form would be a
// separate key in mFilesByHash.
bool Manifest::IsLowerHexMD5(const String& md5) {
    if (md5.size() != 32)
        return false;
    for (const char c : md5)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Reports only the first rule broken, in the order tested, and sets *pWhy to null for a fit entry.
// pWhy itself may be null.
bool Manifest::IsFitEntry(const FileInfo& entry, const char** pWhy) {
    const char* why = nullptr;
    if (!ManifestNameIsOneComponent(entry.mName))
        why = "its name is not one plain file name";
    else if (!IsLowerHexMD5(entry.mMD5))
        why = "its md5 is not 32 lower-case hexadecimal digits";
    else if (!ManifestHasHttpScheme(entry.mUrl))
        why = "its url is not http or https";
    else if (entry.mSize < 0)
        why = "its content-length is negative";
    if (pWhy != nullptr)
        *pWhy = why;
    return why == nullptr;
}

bool ManifestParser::Parse(const Ptr<DataStream>& stream) {
    return Finish(JsonEventCallbacks::ParseStream(stream, *this));
}

bool ManifestParser::ParseText(const char* text, size_t size) {
    return Finish(JsonEventCallbacks::ParseBytes(text, size, *this));
}

bool ManifestParser::Finish(bool parsed) {
    mpCurrent.reset();  // an entry still open when the text ended is not added
    return parsed && mStack.empty() && !mbRefused;
}

// Opening events are pushed before the handlers run and closing ones popped after, so both see
// their own container on the stack. At the string in {"objects":[{"name":"a"}]} the stack holds
// five entries: map, key, array, map, key. The key is then popped, and the closing brace finds
// four, the object's depth.
void ManifestParser::HandleEvent(const JsonEvent& event) {
    // The object path's match depends only on the outermost entries of the stack: it is matched
    // again only after one of those was pushed or popped, not on every event inside an entry.
    constexpr size_t kObjectPathLength = std::size(kManifestObjectPattern) - 1;
    if (event.mType == JsonEvent::eStartMap || event.mType == JsonEvent::eMapKey ||
        event.mType == JsonEvent::eStartArray) {
        // With four or more entries already there, a push lands beyond the object path and the
        // known match still holds.
        mbObjectMatchKnown = mbObjectMatchKnown && mStack.size() >= kObjectPathLength;
        mStack.push_back(StackEntry{event.mType, std::string(event.mText)});
    }
    const int32_t rootDepth = MatchPath(kManifestRootPattern, 0);
    if (rootDepth != -1)
        OnRootEvent(event, static_cast<size_t>(rootDepth));
    if (!mbObjectMatchKnown) {
        mObjectMatch = MatchPath(kManifestObjectPattern, 0);
        mbObjectMatchKnown = true;
    }
    if (mObjectMatch != -1)
        OnObjectEvent(event, static_cast<size_t>(mObjectMatch));
    const auto pop = [this] {
        // Only popping a fifth or deeper entry keeps the match; removing the fourth changes the
        // path itself.
        mbObjectMatchKnown = mbObjectMatchKnown && mStack.size() > kObjectPathLength;
        mStack.pop_back();
    };
    if ((event.mType == JsonEvent::eEndMap || event.mType == JsonEvent::eEndArray) && !mStack.empty())
        pop();
    if (event.EndsValue() && !mStack.empty() && mStack.back().mType == JsonEvent::eMapKey)
        pop();
}

// Compares a prefix only: deeper entries do not spoil a match, so the handlers are also called for
// nested events and must test the depth themselves.
int32_t ManifestParser::MatchPath(const JsonEvent* pattern, size_t start) const {
    size_t i = start;
    for (const JsonEvent* entry = pattern;; ++entry) {
        if (entry->mType == JsonEvent::eEnd)
            return static_cast<int32_t>(i);
        if (i >= mStack.size() || *entry != mStack[i].AsEvent())
            return -1;
        ++i;
    }
}

bool ManifestParser::IsKeyAt(const char* text, size_t depth) const {
    return mStack.size() == depth + 1 && mStack.back().mType == JsonEvent::eMapKey && mStack.back().mText == text;
}

void ManifestParser::OnRootEvent(const JsonEvent& event, size_t depth) {
    // The depth test keeps nested keys out: in {"x":{"fsk":"k"}} the stack holds four entries at
    // the string, not the two needed here.
    if (event.mType == JsonEvent::eString && IsKeyAt("fsk", depth))
        mpManifest->mFsk = String(event.mText.data(), event.mText.size());
}

void ManifestParser::OnObjectEvent(const JsonEvent& event, size_t depth) {
    if (mStack.size() == depth) {
        if (event.mType == JsonEvent::eStartMap) {
            mpCurrent = std::make_unique<FileInfo>();
        } else if (event.mType == JsonEvent::eEndMap && mpCurrent != nullptr) {
            const char* why = nullptr;
            // After a refusal the rest of the text is still read, but its entries are dropped and
            // no second error is reported.
            if (mbRefused) {
                mpCurrent.reset();
            } else if (!Manifest::IsFitEntry(*mpCurrent, &why)) {
                KV_ERROR_MSG("SyncFS: refused the manifest: entry %u ('%s'): %s",
                         static_cast<unsigned>(mpManifest->mFiles.size()), mpCurrent->mName.c_str(), why);
                mbRefused = true;
                mpCurrent.reset();
            } else if (mpManifest->mFiles.size() >= Manifest::kMaxEntries ||
                       mpManifest->mTotalSize + mpCurrent->mSize > Manifest::kMaxTotalSize) {
                KV_ERROR_MSG("SyncFS: refused the manifest: more than %u entries or %lld bytes",
                         static_cast<unsigned>(Manifest::kMaxEntries),
                         static_cast<long long>(Manifest::kMaxTotalSize));
                mbRefused = true;
                mpCurrent.reset();
            } else {
                mpManifest->Add(std::move(mpCurrent));
            }
        }
        return;
    }
    // Only values directly under a key of the entry count; those inside a nested map or array lie
    // deeper and are ignored.
    if (mpCurrent == nullptr || mStack.size() != depth + 1 || mStack.back().mType != JsonEvent::eMapKey)
        return;
    const std::string& key = mStack.back().mText;
    // A repeated key overwrites the earlier value. A missing name, md5 or url stays empty and
    // fails IsFitEntry, whereas a content-length that is missing or given as a string leaves the
    // size at 0, which passes.
    if (event.mType == JsonEvent::eString) {
        String* field = key == "name" ? &mpCurrent->mName
                        : key == "md5" ? &mpCurrent->mMD5
                        : key == "url" ? &mpCurrent->mUrl
                                       : nullptr;
        if (field != nullptr)
            *field = String(event.mText.data(), event.mText.size());
    } else if (event.mType == JsonEvent::eInteger && key == "content-length") {
        mpCurrent->mSize = event.mValue.mInteger;
    }
}

}  // namespace SyncFs

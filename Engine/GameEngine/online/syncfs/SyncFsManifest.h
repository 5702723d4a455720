#pragma once
// The manifest of one synchronised file system: the JSON document the file-sync web service
// sends, listing every file with its name, download URL, MD5 and size.
//
//     { "fsk": "key", "objects": [ { "name": "a.txt", "url": "https://host/a", "md5": "<32 hex>",
//                                    "content-length": 12 }, ... ] }
//
// Only these keys are read, compared byte-wise, with the JSON type shown; anything else is
// ignored. Entries are indexed by content: files of equal MD5 are chained, the newest first.
//
// The manifest comes from outside, so every entry must be fit to become a file before the
// manifest is valid: its name one safe path component, its MD5 exactly 32 lower-case hex
// digits, its URL http or https, its size not negative; the entry count and the 64-bit total
// are bounded. One unfit entry makes the whole manifest invalid.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "online/syncfs/JsonEvent.h"

class DataStream;
class ResourceConcreteLocation;

namespace SyncFs {

struct FileInfo {
    String mName;
    String mUrl;
    String mMD5;
    int64_t mSize = 0;
    // The entry of the same manifest added before this one with the same MD5, or null.
    FileInfo* mpSameContent = nullptr;
};

class Manifest {
public:
    static constexpr size_t kMaxEntries = 200000;
    static constexpr int64_t kMaxTotalSize = int64_t(1) << 40;

    Manifest() = default;
    Manifest(const Manifest& other) { *this = other; }
    // Clear, then copies validity, key, ETag and every entry (links rebuilt).
    Manifest& operator=(const Manifest& other);

    // Clear, then parses the stream; the result is the new validity.
    bool Parse(const Ptr<DataStream>& stream);
    bool ParseText(const char* text, size_t size);
    // Parse of the resource `name`; a resource that does not open leaves the manifest as it was.
    bool Load(const Ptr<ResourceConcreteLocation>& location, const Symbol& name);
    // Drops every entry, makes it invalid with total 0; the key and ETag stay.
    void Clear();
    // Appends the entry (owned from now on) and chains it to an earlier one of equal MD5.
    void Add(std::unique_ptr<FileInfo> entry);

    bool Contains(const String& md5) const { return mFilesByHash.count(md5) != 0; }
    // The entry added last with that MD5, or null.
    const FileInfo* FindByHash(const String& md5) const;

    // Both invalid: equal. One invalid: unequal. Else the entries pairwise by name, MD5, size
    // and URL; total, key and ETag take no part.
    bool operator==(const Manifest& other) const;
    bool operator!=(const Manifest& other) const { return !(*this == other); }

    bool IsValid() const { return mbValid; }
    int64_t GetTotalSize() const { return mTotalSize; }
    size_t GetCount() const { return mFiles.size(); }
    const std::vector<std::unique_ptr<FileInfo>>& GetFiles() const { return mFiles; }
    const std::map<String, FileInfo*>& GetFilesByHash() const { return mFilesByHash; }

    // Whether an entry may become a file (see the top of this file). Quiet; the parser reports.
    static bool IsFitEntry(const FileInfo& entry, const char** pWhy);
    static bool IsLowerHexMD5(const String& md5);

    String mFsk;
    String mETag;  // of the manifest as the web service sent it; not parsed

private:
    friend class ManifestParser;
    int64_t mTotalSize = 0;
    bool mbValid = false;
    std::vector<std::unique_ptr<FileInfo>> mFiles;   // document order
    std::map<String, FileInfo*> mFilesByHash;         // MD5 -> newest entry of that content
};

// Fills a manifest from JSON events by matching the stack of open containers against two
// paths: the top-level object ("fsk") and the objects of its "objects" array.
class ManifestParser : public JsonEvent::Handler {
public:
    explicit ManifestParser(Manifest& manifest) : mpManifest(&manifest) {}

    // True when yajl reported no error, every container was closed and every entry was fit.
    bool Parse(const Ptr<DataStream>& stream);
    bool ParseText(const char* text, size_t size);

    void HandleEvent(const JsonEvent& event) override;
    // The pattern's length when it equals the outermost entries of the stack from `start`,
    // else -1.
    int32_t MatchPath(const JsonEvent* pattern, size_t start) const;
    // The stack holds exactly depth + 1 entries and the top is the key `text`.
    bool IsKeyAt(const char* text, size_t depth) const;

private:
    void OnRootEvent(const JsonEvent& event, size_t depth);
    void OnObjectEvent(const JsonEvent& event, size_t depth);
    bool Finish(bool parsed);

    // An open container or a key whose value is being read, with its own copy of the key.
    struct StackEntry {
        JsonEvent::Type mType;
        std::string mText;
        JsonEvent AsEvent() const { return JsonEvent(mType, mText); }
    };
    std::vector<StackEntry> mStack;
    Manifest* mpManifest;
    std::unique_ptr<FileInfo> mpCurrent;
    bool mbRefused = false;
    int32_t mObjectMatch = -1;        // MatchPath(the object path, 0) for the stack as it is
    bool mbObjectMatchKnown = false;  // false after a push or pop among the path's entries
};

}  // namespace SyncFs

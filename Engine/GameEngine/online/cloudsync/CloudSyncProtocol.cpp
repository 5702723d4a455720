// The session request and file-list texts a cloud location writes, and the reply checks.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/console/ErrorMacros.h"
#include "online/cloudsync/CloudFileRecords.h"
#include "online/cloudsync/CloudReplyDocument.h"
#include "online/cloudsync/NetworkCloudSync.h"
#include "resource/locations/ResourceConcreteLocation.h"

namespace {

// Compact JSON text as the service reads it, written in order: keys and values are separated
// by the writer, strings escaped (quote, backslash and control bytes; other bytes as they are).
// Nothing here recurses or grows past the text itself.
class CloudJsonText {
public:
    void StartObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void StartArray() { Open('['); }
    void EndArray() { Close(']'); }
    // The comma, if one is due, goes before the key; mbAfterKey then makes the next Separate do
    // nothing, so the value follows the colon directly. Every key must be followed by one value,
    // or the next key would lose its comma.
    void Key(const char* key) {
        Separate();
        Quote(key, std::strlen(key));
        mText += ':';
        mbAfterKey = true;
    }
    void String(const char* text) { String(text, std::strlen(text)); }
    void String(const char* text, size_t size) {
        Separate();
        Quote(text, size);
    }
    void Int(int32_t value) { Number(static_cast<long long>(value)); }
    void Int64(int64_t value) { Number(static_cast<long long>(value)); }
    void Bool(bool value) {
        Separate();
        mText += value ? "true" : "false";
    }
    // A value that is JSON text already.
    void RawValue(const char* text, size_t size) {
        // The text is neither escaped nor checked, so the caller must pass exactly one complete
        // JSON value. BuildSessionRequest uses this to nest the finished file list as an object;
        // String would turn it into a quoted text.
        Separate();
        mText.append(text, size);
    }
    const std::string& GetText() const { return mText; }

private:
    // Runs before each key, value and opening bracket and decides on the comma. For {"a":1,"b":2}:
    // key a finds the flag false and sets it, 1 only clears mbAfterKey, and key b finds the flag
    // true and writes the comma. At the top level the stack is empty and no comma is written.
    void Separate() {
        if (mbAfterKey) {
            mbAfterKey = false;
            return;
        }
        if (!mHasElement.empty()) {
            if (mHasElement.back())
                mText += ',';
            mHasElement.back() = true;
        }
    }
    void Open(char bracket) {
        // Must come before the push: the new container counts as an element of its parent, so the
        // parent's flag has to be read and set while it is still on top.
        Separate();
        mText += bracket;
        mHasElement.push_back(false);
    }
    // Takes the bracket on trust, so each End call must pair with its own Start. The parent's flag
    // was set when this container opened, so a following sibling gets its comma.
    void Close(char bracket) {
        mText += bracket;
        if (!mHasElement.empty())
            mHasElement.pop_back();
    }
    void Number(long long value) {
        Separate();
        mText += std::to_string(value);
    }
    void Quote(const char* text, size_t size) {
        static const char kHex[] = "0123456789ABCDEF";
        mText += '"';
        for (size_t i = 0; i < size; ++i) {
            // Plain char may be signed: a byte of 0x80 or more would then be negative, pass the
            // test for control bytes below and index kHex out of range.
            const auto byte = static_cast<unsigned char>(text[i]);
            switch (byte) {
            case '"': mText += "\\\""; break;
            case '\\': mText += "\\\\"; break;
            case '\b': mText += "\\b"; break;
            case '\f': mText += "\\f"; break;
            case '\n': mText += "\\n"; break;
            case '\r': mText += "\\r"; break;
            case '\t': mText += "\\t"; break;
            default:
                if (byte < 0x20) {
                    mText += "\\u00";
                    mText += kHex[byte >> 4];
                    mText += kHex[byte & 15];
                } else {
                    mText += static_cast<char>(byte);
                }
            }
        }
        mText += '"';
    }

    std::string mText;
    std::vector<bool> mHasElement;  // per open container: whether it holds an element yet
    bool mbAfterKey = false;
};

using CloudJsonWriter = CloudJsonText;

void WriteCloudString(CloudJsonWriter& writer, const ::String& text) {
    // The size is passed along so that a zero byte inside the text is escaped and written; the
    // overload without a size would stop there.
    writer.String(text.c_str(), text.size());
}

// Empty local files are left out of the list (the server knows them by their absence).
bool IsListedFile(const NetworkCloudSyncFileManager::CloudFileInfo& file, ResourceConcreteLocation* concrete) {
    // A size of 0 alone does not drop a record: the file must also exist in the location. A record
    // whose file is gone stays listed, and without a concrete location every record is listed.
    return file.mSize != 0 || concrete == nullptr || !concrete->HasResource(Symbol(file.mFileName));
}

using CloudValue = CloudReplyDocument::Value;

// Byte for byte: a text from outside may hold a zero byte.
bool CloudTextIs(const String& text, const char* expected, size_t size) {
    // The sizes are compared first, so memcmp never reads past the end of either text.
    return text.size() == size && std::memcmp(text.c_str(), expected, size) == 0;
}

String CloudStringMember(const CloudReplyDocument::Members& object, const char* name) {
    const CloudValue* value = CloudReplyDocument::FindIn(object, name);
    // A missing member and one of another kind both give an empty text; a caller that must tell
    // them apart has to look at the value itself.
    return value != nullptr && value->mKind == CloudValue::eString ? value->mText : String();
}

int64_t CloudInt64Member(const CloudReplyDocument::Members& object, const char* name) {
    const CloudValue* value = CloudReplyDocument::FindIn(object, name);
    return value != nullptr && value->mbInt64 ? value->mInteger : 0;
}

bool IsInt32Member(const CloudReplyDocument& document, const char* name) {
    const CloudValue* value = document.Find(name);
    return value != nullptr && value->mbInt32;
}

int32_t CloudInt32Member(const CloudReplyDocument& document, const char* name) {
    // The integer is narrowed only once mbInt32 holds. A 0 can also mean a missing or unfit
    // member, which is why CheckCloudReply asks IsInt32Member first.
    return IsInt32Member(document, name) ? static_cast<int32_t>(document.Find(name)->mInteger) : 0;
}

// A file name from outside becomes a path inside the location: one safe component, never a
// deletion marker.
bool IsAcceptableCloudFileName(const CloudReplyDocument::Element& element) {
    const CloudValue* name = element.mbObject ? CloudReplyDocument::FindIn(element.mMembers, "filename") : nullptr;
    if (name == nullptr || name->mKind != CloudValue::eString)
        return false;
    const String& text = name->mText;
    // The two lengths differ when the name holds a zero byte: a, zero, b has size 3 but strlen 1.
    // Code that uses c_str() would see another name than the one checked here.
    if (text.size() != std::strlen(text.c_str()) || !ResourceConcreteLocation::IsSafeResourceName(text))
        return false;
    const size_t prefix = std::strlen(NetworkCloudSync::kDeletingPrefix);
    // StartCloudTransfers creates files with this prefix to mark local deletions, so a reply must
    // not be able to name one. A match refuses the whole reply, not just this element.
    KV_FAIL_COND_V_MSG(text.size() >= prefix && std::memcmp(text.c_str(), NetworkCloudSync::kDeletingPrefix, prefix) == 0,
                       false, "Cloud sync: refused the file name '%s' of a reply", text.c_str());
    return true;
}

// Checks 1 to 6: nothing changes unless the whole reply passes. Gives the parsed type.
bool CheckCloudReply(const CloudLocation& location, const CloudReplyDocument& document, int32_t& outType) {
    const CloudValue* name = document.Find("location");
    if (name == nullptr || name->mKind != CloudValue::eString || !CloudTextIs(name->mText, location.mName.c_str(), location.mName.size()))
        return false;
    // Ties the reply to the latest request BuildSessionRequest numbered, so an answer to an
    // earlier one is refused. While the id is 0 the check is skipped, which lets a text from
    // WriteFileList pass, as that carries no requestid.
    if (location.mRequestID != 0) {
        if (!IsInt32Member(document, "requestid") || CloudInt32Member(document, "requestid") != location.mRequestID)
            return false;
    }
    const CloudValue* status = document.Find("status");
    if (status == nullptr || status->mKind != CloudValue::eString || !CloudTextIs(status->mText, "success", 7))
        return false;
    if (!IsInt32Member(document, "errors") || !IsInt32Member(document, "conflicts") ||
        !IsInt32Member(document, "numfiles"))
        return false;
    const CloudValue* type = document.Find("type");
    outType = type != nullptr && type->mKind == CloudValue::eString
                  ? ParseCloudLocationType(type->mText.c_str(), type->mText.size())
                  : 0;
    // A type that is missing or not recognised is 0 and fails. Once the location has a type, a
    // reply may not change it; a location type of 0 accepts any recognised one.
    if (outType == 0 || (location.mType != 0 && location.mType != outType))
        return false;
    const int32_t count = CloudInt32Member(document, "numfiles");
    const CloudValue* files = document.Find("files");
    // With no files the member may be absent, null or an empty array; an array with elements
    // contradicts the count and fails.
    if (count == 0)
        return files == nullptr || files->mKind == CloudValue::eNull ||
               (files->mKind == CloudValue::eArray && document.Files().empty());
    // A negative count fails here as well: -1 becomes 4294967295 and does not match the number of
    // elements.
    if (files == nullptr || files->mKind != CloudValue::eArray || document.Files().size() != static_cast<uint32_t>(count))
        return false;
    // All names are checked before ParseSyncReply stores the first, so one bad name cannot leave
    // the records half updated.
    for (const CloudReplyDocument::Element& element : document.Files())
        if (!IsAcceptableCloudFileName(element))
            return false;
    return true;
}

// The record of `name`, made when there is none. Replies list their files in name order as a
// rule: each is then found or placed beside the one before, not searched for from the root.
NetworkCloudSyncFileManager::CloudFileInfo& CloudFileRecord(CloudLocation& location, const String& name,
                                                            CloudFileMap::iterator& previous) {
    auto& files = location.mFiles;
    // An iterator at the end means that no element has been placed yet, so the walk starts at the
    // first record.
    auto next = previous == files.end() ? files.begin() : std::next(previous);
    if (next != files.end() && next->first == name)
        return (previous = next)->second;
    // True when the name fits exactly between the two neighbours. With records a and c and the
    // previous one at a, the name b passes and goes in just before c; the name d fails and takes
    // the full search.
    const bool inOrder =
        (previous == files.end() || previous->first < name) && (next == files.end() || name < next->first);
    // The plain emplace leaves an existing record as it is and returns it, so a name out of order
    // or repeated in the reply reaches its old record with its local fields intact.
    previous = inOrder ? files.emplace_hint(next, name, NetworkCloudSyncFileManager::CloudFileInfo())
                       : files.emplace(name, NetworkCloudSyncFileManager::CloudFileInfo()).first;
    return previous->second;
}

// Step 8 for one element; true when the file now needs work.
bool StoreCloudFile(CloudLocation& location, const CloudReplyDocument::Element& element, bool fromManifest,
                    CloudFileMap::iterator& previous) {
    const String name = CloudStringMember(element.mMembers, "filename");
    const CloudValue* actionValue = CloudReplyDocument::FindIn(element.mMembers, "action");
    const int32_t action = actionValue != nullptr && actionValue->mKind == CloudValue::eString
                               ? ParseCloudFileAction(actionValue->mText.c_str(), actionValue->mText.size())
                               : 0;
    NetworkCloudSyncFileManager::CloudFileInfo& file = CloudFileRecord(location, name, previous);
    if (file.mFileName.empty())
        file.mFileName = name;
    // These server fields are overwritten each time: a member the reply leaves out clears the
    // earlier value to an empty text or 0.
    file.mUploadURL = CloudStringMember(element.mMembers, "uploadurl");
    file.mDownloadURL = CloudStringMember(element.mMembers, "downloadurl");
    file.mHandlerID = CloudStringMember(element.mMembers, "handlerid");
    file.mServerHash = CloudStringMember(element.mMembers, "serverhash");
    file.mServerSize = CloudInt64Member(element.mMembers, "serversize");
    file.mServerFileTime = CloudInt64Member(element.mMembers, "serverfiletime");
    if (location.mKind == eCloudSyncKind_Commit) {
        // The session's first action stays; only the status follows the server.
        if (file.mAction != 0) {
            file.mStatus = action;
        } else {
            // A record without an action takes the one from the reply and starts with no status of
            // its own.
            file.mAction = action;
            file.mStatus = eCloudFileAction_NoAction;
        }
        // A Commit reply asks for no transfers, so it never leads to WorkPending.
        return false;
    }
    // A conflict reported by the server does not replace a pending DeleteOnServer, and a conflict
    // read from a manifest leaves the status as it was.
    const bool keepStatus = action == eCloudFileAction_Conflict &&
                            (file.mStatus == eCloudFileAction_DeleteOnServer || fromManifest);
    if (!keepStatus)
        file.mStatus = action;
    // Uses the status rather than the reply's action, so a status kept above is carried over too.
    // Other kinds of session leave mAction alone here.
    if (location.mKind == eCloudSyncKind_Sync)
        file.mAction = file.mStatus;
    // Conflict and DeleteOnServer do not count as work, since neither is settled by a transfer or
    // a local deletion.
    return file.mStatus == eCloudFileAction_Upload || file.mStatus == eCloudFileAction_Download ||
           file.mStatus == eCloudFileAction_Delete;
}

}  // namespace

bool CloudLocation::WriteFileList(String& out) const {
    Ptr<ResourceConcreteLocation> concrete = ResourceConcreteLocation::Find(mLocationName);
    int32_t listed = 0;
    // Counted in a pass of its own because numfiles is written ahead of the array.
    for (const auto& [name, file] : mFiles)
        listed += IsListedFile(file, concrete.Get()) ? 1 : 0;

    CloudJsonWriter writer;
    writer.StartObject();
    writer.Key("type");
    writer.String(CloudLocationTypeName(mType));
    writer.Key("location");
    WriteCloudString(writer, mName);
    writer.Key("status");
    writer.String("success");
    // The count of listed files, so that the list reads back as a manifest.
    writer.Key("numfiles");
    writer.Int(listed);
    writer.Key("conflicts");
    // Conflicts and errors must be present even as 0: CheckCloudReply refuses a text that lacks
    // either.
    writer.Int(0);
    writer.Key("errors");
    writer.Int(0);
    writer.Key("files");
    writer.StartArray();
    for (const auto& [name, file] : mFiles) {
        // Must be the same test as in the counting pass, or numfiles would differ from the array
        // and the text would be refused when read back.
        if (!IsListedFile(file, concrete.Get()))
            continue;
        writer.StartObject();
        writer.Key("action");
        writer.String(CloudFileActionName(file.mAction));
        writer.Key("filename");
        WriteCloudString(writer, file.mFileName);
        writer.Key("hash");
        WriteCloudString(writer, file.mHash);
        writer.Key("size");
        writer.Int64(file.mSize);
        writer.Key("filetime");
        writer.Int64(file.mFileTime);
        writer.Key("prevfiletime");
        writer.Int64(file.mPrevFileTime);
        writer.Key("prevhash");
        WriteCloudString(writer, file.mPrevHash);
        writer.Key("serverhash");
        WriteCloudString(writer, file.mServerHash);
        writer.Key("state");
        writer.String(CloudFileStateName(file.mState));
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    // Appends and does not clear, so the caller hands in an empty text when it wants the list
    // alone.
    out.append(writer.GetText().data(), writer.GetText().size());
    return true;
}

bool CloudLocation::BuildSessionRequest(String& out) {
    if (mKind == eCloudSyncKind_None || mType == eCloudLocationType_Unset)
        return false;
    // The local files must have been scanned first, which StartCloudSession sees to through
    // RefreshLocalFiles. All refusals come before the id is advanced, so a failed build leaves
    // both mRequestID and the output untouched.
    for (const auto& [name, file] : mFiles)
        if (file.mState == eCloudFileState_NotScanned)
            return false;
    // Only a Sync may open a sync session; StartCloudSession clears the flag after the first
    // request, before the Resync or Commit that follows.
    if (mStartSyncSession && mKind != eCloudSyncKind_Sync)
        return false;
    String fileList;
    WriteFileList(fileList);

    CloudJsonWriter writer;
    writer.StartObject();
    writer.Key("action");
    writer.String(CloudSyncKindName(mKind));
    writer.Key("start_sync_session");
    writer.Bool(mStartSyncSession);
    writer.Key("disable_sync_lock");
    writer.Bool(false);
    writer.Key("disable_transactions");
    writer.Bool(false);
    writer.Key("requestid");
    // Kept in the location for CheckCloudReply to compare. The largest value, 2147483647, wraps to
    // 1 explicitly, because adding to it would overflow a signed integer.
    mRequestID = mRequestID == INT32_MAX ? 1 : mRequestID + 1;  // never 0: 0 means fresh
    writer.Int(mRequestID);
    writer.Key("request");
    writer.RawValue(fileList.c_str(), fileList.size());
    writer.EndObject();
    out = String(writer.GetText().data(), writer.GetText().size());
    return true;
}

bool NetworkCloudSync::ParseSyncReply(CloudLocation& location, const String& text, bool fromManifest) {
    CloudReplyDocument document;
    const bool read = document.Read(text);
    int32_t type = 0;
    // The checks run only on a document that could be read. Up to here the location is unchanged;
    // for a server reply the false result becomes the session's ParseError in ApplyCloudReply.
    if (!read || !CheckCloudReply(location, document, type)) {
        // A manifest is the engine's own text: one that fails is worth a word on the console.
        if (fromManifest && !read)
            KV_ERROR_MSG("Cloud sync: the manifest of '%s' is not a JSON object (damaged); the location is not restored",
                         location.mName.c_str());
        else if (fromManifest)
            KV_ERROR_MSG("Cloud sync: the manifest of '%s' fails its checks; the location is not restored",
                         location.mName.c_str());
        return false;
    }
    location.mType = type;
    location.mErrors = CloudInt32Member(document, "errors");
    location.mConflicts = CloudInt32Member(document, "conflicts");
    bool work = false;
    // The end iterator tells CloudFileRecord that there is no previous record yet. It is then
    // carried from element to element, so a reply in name order is stored in one walk.
    auto previous = location.mFiles.end();
    // The call stands left of the || on purpose: the other way round, the first file that needs
    // work would keep all later elements from being stored. Records the reply does not name stay
    // as they are.
    for (const CloudReplyDocument::Element& element : document.Files())
        work = StoreCloudFile(location, element, fromManifest, previous) || work;
    // The flag is only ever set here. StartCloudTransfers refuses to run without it, and it is
    // cleared once the work is done.
    if (work)
        location.mFlags |= eCloudLocation_WorkPending;
    return true;
}

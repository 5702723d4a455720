// The session request and file-list texts a cloud location writes, and the reply checks.
#include <cstdint>
#include <cstring>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/console/ErrorMacros.h"
#include "online/cloudsync/CloudFileRecords.h"
#include "online/cloudsync/NetworkCloudSync.h"
#include "resource/locations/ResourceConcreteLocation.h"

namespace {

using CloudJsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteCloudString(CloudJsonWriter& writer, const String& text) {
    writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
}

// Empty local files are left out of the list (the server knows them by their absence).
bool IsListedFile(const NetworkCloudSyncFileManager::CloudFileInfo& file, ResourceConcreteLocation* concrete) {
    return file.mSize != 0 || concrete == nullptr || !concrete->HasResource(Symbol(file.mFileName));
}

const rapidjson::Value* CloudMember(const rapidjson::Value& object, const char* name) {
    const auto found = object.FindMember(name);  // the first occurrence of a repeated member
    return found == object.MemberEnd() ? nullptr : &found->value;
}

String CloudStringMember(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* value = CloudMember(object, name);
    return value != nullptr && value->IsString() ? String(value->GetString(), value->GetStringLength()) : String();
}

int64_t CloudInt64Member(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* value = CloudMember(object, name);
    return value != nullptr && value->IsInt64() ? value->GetInt64() : 0;
}

bool IsInt32Member(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* value = CloudMember(object, name);
    return value != nullptr && value->IsInt();
}

// A file name from outside becomes a path inside the location: one safe component, never a
// deletion marker.
bool IsAcceptableCloudFileName(const rapidjson::Value& element) {
    const rapidjson::Value* name = element.IsObject() ? CloudMember(element, "filename") : nullptr;
    if (name == nullptr || !name->IsString())
        return false;
    const String text(name->GetString(), name->GetStringLength());
    if (text.size() != std::strlen(text.c_str()) || !ResourceConcreteLocation::IsSafeResourceName(text))
        return false;
    const size_t prefix = std::strlen(NetworkCloudSync::kDeletingPrefix);
    KV_FAIL_COND_V_MSG(text.size() >= prefix && std::memcmp(text.c_str(), NetworkCloudSync::kDeletingPrefix, prefix) == 0,
                       false, "Cloud sync: refused the file name '%s' of a reply", text.c_str());
    return true;
}

// Checks 1 to 6: nothing changes unless the whole reply passes. Gives the parsed type.
bool CheckCloudReply(const CloudLocation& location, const rapidjson::Document& document, int32_t& outType) {
    if (document.HasParseError() || !document.IsObject())
        return false;
    const rapidjson::Value* name = CloudMember(document, "location");
    if (name == nullptr || !name->IsString() || name->GetStringLength() != location.mName.size() ||
        std::memcmp(name->GetString(), location.mName.c_str(), location.mName.size()) != 0)
        return false;
    if (location.mRequestID != 0) {
        const rapidjson::Value* id = CloudMember(document, "requestid");
        if (id == nullptr || !id->IsInt() || id->GetInt() != location.mRequestID)
            return false;
    }
    const rapidjson::Value* status = CloudMember(document, "status");
    if (status == nullptr || !status->IsString() || std::strcmp(status->GetString(), "success") != 0 ||
        status->GetStringLength() != 7)
        return false;
    if (!IsInt32Member(document, "errors") || !IsInt32Member(document, "conflicts") ||
        !IsInt32Member(document, "numfiles"))
        return false;
    const rapidjson::Value* type = CloudMember(document, "type");
    outType = type != nullptr && type->IsString() ? ParseCloudLocationType(type->GetString(), type->GetStringLength()) : 0;
    if (outType == 0 || (location.mType != 0 && location.mType != outType))
        return false;
    const int32_t count = CloudMember(document, "numfiles")->GetInt();
    const rapidjson::Value* files = CloudMember(document, "files");
    if (count == 0)
        return files == nullptr || files->IsNull() || (files->IsArray() && files->Empty());
    if (files == nullptr || !files->IsArray() || files->Size() != static_cast<uint32_t>(count))
        return false;
    for (const rapidjson::Value& element : files->GetArray())
        if (!IsAcceptableCloudFileName(element))
            return false;
    return true;
}

// Step 8 for one element; true when the file now needs work.
bool StoreCloudFile(CloudLocation& location, const rapidjson::Value& element, bool fromManifest) {
    const String name = CloudStringMember(element, "filename");
    const rapidjson::Value* actionValue = CloudMember(element, "action");
    const int32_t action = actionValue != nullptr && actionValue->IsString()
                               ? ParseCloudFileAction(actionValue->GetString(), actionValue->GetStringLength())
                               : 0;
    NetworkCloudSyncFileManager::CloudFileInfo& file = location.mFiles[name];
    if (file.mFileName.empty())
        file.mFileName = name;
    file.mUploadURL = CloudStringMember(element, "uploadurl");
    file.mDownloadURL = CloudStringMember(element, "downloadurl");
    file.mHandlerID = CloudStringMember(element, "handlerid");
    file.mServerHash = CloudStringMember(element, "serverhash");
    file.mServerSize = CloudInt64Member(element, "serversize");
    file.mServerFileTime = CloudInt64Member(element, "serverfiletime");
    if (location.mKind == eCloudSyncKind_Commit) {
        // The session's first action stays; only the status follows the server.
        if (file.mAction != 0) {
            file.mStatus = action;
        } else {
            file.mAction = action;
            file.mStatus = eCloudFileAction_NoAction;
        }
        return false;
    }
    const bool keepStatus = action == eCloudFileAction_Conflict &&
                            (file.mStatus == eCloudFileAction_DeleteOnServer || fromManifest);
    if (!keepStatus)
        file.mStatus = action;
    if (location.mKind == eCloudSyncKind_Sync)
        file.mAction = file.mStatus;
    return file.mStatus == eCloudFileAction_Upload || file.mStatus == eCloudFileAction_Download ||
           file.mStatus == eCloudFileAction_Delete;
}

}  // namespace

bool CloudLocation::WriteFileList(String& out) const {
    Ptr<ResourceConcreteLocation> concrete = ResourceConcreteLocation::Find(mLocationName);
    int32_t listed = 0;
    for (const auto& [name, file] : mFiles)
        listed += IsListedFile(file, concrete.Get()) ? 1 : 0;

    rapidjson::StringBuffer buffer;
    CloudJsonWriter writer(buffer);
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
    writer.Int(0);
    writer.Key("errors");
    writer.Int(0);
    writer.Key("files");
    writer.StartArray();
    for (const auto& [name, file] : mFiles) {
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
    out.append(buffer.GetString(), buffer.GetSize());
    return true;
}

bool CloudLocation::BuildSessionRequest(String& out) {
    if (mKind == eCloudSyncKind_None || mType == eCloudLocationType_Unset)
        return false;
    for (const auto& [name, file] : mFiles)
        if (file.mState == eCloudFileState_NotScanned)
            return false;
    if (mStartSyncSession && mKind != eCloudSyncKind_Sync)
        return false;
    String fileList;
    WriteFileList(fileList);

    rapidjson::StringBuffer buffer;
    CloudJsonWriter writer(buffer);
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
    mRequestID = mRequestID == INT32_MAX ? 1 : mRequestID + 1;  // never 0: 0 means fresh
    writer.Int(mRequestID);
    writer.Key("request");
    writer.RawValue(fileList.c_str(), fileList.size(), rapidjson::kObjectType);
    writer.EndObject();
    out = String(buffer.GetString(), buffer.GetSize());
    return true;
}

bool NetworkCloudSync::ParseSyncReply(CloudLocation& location, const String& text, bool fromManifest) {
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    int32_t type = 0;
    if (!CheckCloudReply(location, document, type)) {
        // A manifest is the engine's own text: one that fails is worth a word on the console.
        if (fromManifest)
            KV_ERROR_MSG("Cloud sync: the manifest of '%s' fails its checks; the location is not restored",
                         location.mName.c_str());
        return false;
    }
    location.mType = type;
    location.mErrors = CloudMember(document, "errors")->GetInt();
    location.mConflicts = CloudMember(document, "conflicts")->GetInt();
    bool work = false;
    const rapidjson::Value* files = CloudMember(document, "files");
    if (files != nullptr && files->IsArray())
        for (const rapidjson::Value& element : files->GetArray())
            work = StoreCloudFile(location, element, fromManifest) || work;
    if (work)
        location.mFlags |= eCloudLocation_WorkPending;
    return true;
}

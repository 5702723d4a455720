#include "online/http/NetworkDocumentSet.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "core/console/ConsoleBase.h"
#include "resource/locations/ResourceConcreteLocation.h"

namespace {

constexpr const char kNetDocMissing[] = "Missing";
constexpr const char kNetDocParseError[] = "Parse Error";
constexpr const char kNetDocManifestName[] = "manifest";
constexpr const char kNetDocManifestStart[] = "{\"doclist\":[";
constexpr int64_t kNetDocManifestStartLength = 12;
// Fixed widths of one manifest entry: `{"doc":"` before the name, `","status":"` after it
// (counted from the name's closing quote), and `"},` after the status (from its quote).
constexpr int64_t kNetDocEntryHead = 8;
constexpr int64_t kNetDocEntryMiddle = 12;
constexpr int64_t kNetDocEntryTail = 3;

String NetDocFileName(const String& name) {
    return String("IN_") + name;
}

// The "IN_" file names that a set or a later owner holds now, in every set of the process:
// replies of one document name received at once on two workers get files of their own.
std::mutex gNetDocClaimLock;
std::set<std::string> gNetDocClaimedFiles;

String NetDocClaimFileName(const String& name) {
    std::lock_guard<std::mutex> guard(gNetDocClaimLock);
    String fileName = NetDocFileName(name);
    for (int32_t n = 2; gNetDocClaimedFiles.count(fileName.c_str()) != 0; ++n) {
        char suffix[24];
        std::snprintf(suffix, sizeof(suffix), "-%d", int(n));
        fileName = NetDocFileName(name) + suffix;
    }
    gNetDocClaimedFiles.insert(fileName.c_str());
    return fileName;
}

void NetDocReleaseFileName(const String& fileName) {
    std::lock_guard<std::mutex> guard(gNetDocClaimLock);
    gNetDocClaimedFiles.erase(fileName.c_str());
}

}  // namespace

void NetworkDocumentSet::DeleteFile(const ResourceAddressString& address) {
    if (address.mScheme == ResourceAddress::eScheme_None)
        return;
    const ResourceAddress* location = address.GetLocationAddress();
    Ptr<ResourceConcreteLocation> concrete =
        location != nullptr ? ResourceConcreteLocation::FindByAddress(*location) : nullptr;
    if (concrete)
        concrete->DeleteResource(Symbol(address.GetResource()));
    NetDocReleaseFileName(address.GetResource());
}

NetworkDocumentSet::NetworkDocumentSet() : mBody("{") {}

NetworkDocumentSet::~NetworkDocumentSet() {
    Clear();
}

bool NetworkDocumentSet::IsValidName(const String& name) {
    if (name.empty())
        return false;
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '<' || c == '>' || c == '*' || c == '?' || c == '!' || c == '"' || c == '\\' ||
            byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

bool NetworkDocumentSet::IsSafeReplyName(const String& name) {
    return IsValidName(name) && ResourceConcreteLocation::IsSafeResourceName(NetDocFileName(name));
}

void NetworkDocumentSet::AppendMember(const String& name, const char* text, size_t length) {
    if (mBody.size() > 1)
        mBody.append(",");
    mBody.append("\"");
    mBody.append(name);
    mBody.append("\":");
    mBody.append(text, length);
}

NetworkDocument* NetworkDocumentSet::TakeDocument(const String& name) {
    Ptr<NetworkDocument>& slot = mDocuments[name];
    if (!slot)
        slot = new NetworkDocument(name);
    return slot.Get();
}

bool NetworkDocumentSet::AddDocument(const String& name, const String& text) {
    if (!IsValidName(name))
        return false;
    AppendMember(name, text.c_str(), text.size());
    Ptr<NetworkDocument>& slot = mDocuments[name];
    if (slot) {
        if (slot->mbOwnsFile)
            DeleteFile(slot->mAddress);
        delete slot.Get();
    }
    slot = new NetworkDocument(name);
    return true;
}

bool NetworkDocumentSet::AddDocumentFromResource(const String& name, const ResourceAddressString& address) {
    if (!IsValidName(name))
        return false;
    const ResourceAddress* location = address.GetLocationAddress();
    Ptr<ResourceConcreteLocation> concrete =
        location != nullptr ? ResourceConcreteLocation::FindByAddress(*location) : nullptr;
    if (!concrete)
        return false;
    String text;
    if (!ReadStreamText(concrete->OpenStream(Symbol(address.GetResource()), ResourceConcreteLocation::eStreamMode_Read, 0),
                        text))
        return false;
    return AddDocument(name, text);
}

String NetworkDocumentSet::FinishBody() {
    mBody.append("}");
    return mBody;
}

void NetworkDocumentSet::ResetBody(String& body) {
    body = String("{");
}

Ptr<ResourceConcreteLocation> NetworkDocumentSet::FindTempLocation() {
    return ResourceConcreteLocation::Find(Symbol("<Temp>/"));
}

bool NetworkDocumentSet::ReadStreamText(const Ptr<DataStream>& stream, String& text) {
    if (!stream)
        return false;
    const uint64_t size = stream->GetSize();
    if (size == 0 || size >= String::kMaxCapacity)
        return false;
    String buffer;
    if (!buffer.resize(size))
        return false;
    DataStreamOp op;
    op.mpBuffer = buffer.data();
    op.mSize = size;
    if (!stream->Read(op) || op.mDone != size)
        return false;
    const size_t end = buffer.find('\0');
    text = end == String::npos ? buffer : buffer.substr(0, end);
    return true;
}

bool NetworkDocumentSet::WriteResourceBytes(ResourceConcreteLocation* location, const String& fileName,
                                            const char* data, size_t size) {
    if (location == nullptr)
        return false;
    Ptr<DataStream> stream = location->Create(fileName, ResourceConcreteLocation::eStreamMode_Write);
    if (!stream)
        return false;
    if (size == 0)
        return true;
    DataStreamOp op;
    op.mpBuffer = const_cast<char*>(data);
    op.mSize = size;
    return stream->Write(op) && op.mDone == size;
}

bool NetworkDocumentSet::StoreMember(ResourceConcreteLocation* temp, const String& name, const char* value,
                                     size_t length) {
    if (!IsSafeReplyName(name)) {
        ConsoleBase::Get().PrintfAt(0, nullptr, "Refused the reply document name '%s'\n", name.c_str());
        return false;
    }
    NetworkDocument* document = TakeDocument(name);
    if (document->mbOwnsFile)
        DeleteFile(document->mAddress);
    document->mbOwnsFile = false;
    document->mAddress = ResourceAddressString();
    document->mFlags = NetworkDocument::eDocumentReceived;
    document->mStatus = String();
    const String fileName = NetDocClaimFileName(name);
    if (!WriteResourceBytes(temp, fileName, value, length)) {
        temp->DeleteResource(Symbol(fileName));
        NetDocReleaseFileName(fileName);
        return false;
    }
    document->mAddress = temp->GetAddress().GetChildAddressString(fileName);
    document->mbOwnsFile = true;
    return true;
}

void NetworkDocumentSet::ParseReply(String& error, const String& body, const String& itemKey) {
    error = String();
    Ptr<ResourceConcreteLocation> temp = FindTempLocation();
    if (!temp) {
        error = kNetDocParseError;
        return;
    }
    if (body.size() < 2 || body[0] != '{' || body[1] != '"') {
        error = "Missing Body";
        return;
    }
    // Without a key nothing marks where a member ends: the reply does not split.
    if (itemKey.empty()) {
        error = kNetDocParseError;
        return;
    }
    const int64_t size = static_cast<int64_t>(body.size());
    const int64_t keyLength = static_cast<int64_t>(itemKey.size());
    String manifest;
    int64_t position = 2;
    for (;;) {
        position += keyLength;  // the key is expected here; a mismatch is tolerated
        if (position >= size) {
            error = kNetDocParseError;
            return;
        }
        const size_t quote = body.find('"', static_cast<size_t>(position));
        if (quote == String::npos || static_cast<int64_t>(quote) == position) {
            error = kNetDocParseError;
            return;
        }
        const String name = body.substr(static_cast<size_t>(position), quote - static_cast<size_t>(position));
        const int64_t value = static_cast<int64_t>(quote) + 2;
        const size_t next = value <= size ? body.find(itemKey, static_cast<size_t>(value)) : String::npos;
        const bool last = next == String::npos;
        const int64_t length = last ? size - value - 1 : static_cast<int64_t>(next) - value - 2;
        if (length < 1 || value + length > size) {
            error = kNetDocParseError;
            return;
        }
        const char* text = body.c_str() + value;
        if (name == kNetDocManifestName) {
            manifest = String(text, static_cast<size_t>(length));
        } else if (!StoreMember(temp.Get(), name, text, static_cast<size_t>(length))) {
            error = kNetDocParseError;
            return;
        }
        if (last)
            break;
        position = static_cast<int64_t>(next);
    }
    if (manifest.empty()) {
        for (auto& entry : mDocuments)
            entry.second->mFlags |= NetworkDocument::eDocumentFailed;
        error = "Missing Manifest";
        return;
    }
    if (!ApplyManifest(manifest))
        error = kNetDocParseError;
}

bool NetworkDocumentSet::ApplyManifest(const String& manifest) {
    const int64_t size = static_cast<int64_t>(manifest.size());
    if (size < kNetDocManifestStartLength || manifest.substr(0, kNetDocManifestStartLength) != kNetDocManifestStart)
        return true;  // not a document list: nothing to apply
    int64_t position = kNetDocManifestStartLength;
    while (position < size - 1 && manifest[static_cast<size_t>(position)] != ']') {
        const int64_t nameStart = position + kNetDocEntryHead;
        if (nameStart >= size)
            return false;
        const size_t nameEnd = manifest.find('"', static_cast<size_t>(nameStart));
        if (nameEnd == String::npos || static_cast<int64_t>(nameEnd) == nameStart)
            return false;
        const int64_t statusStart = static_cast<int64_t>(nameEnd) + kNetDocEntryMiddle;
        if (statusStart >= size)
            return false;
        const size_t statusEnd = manifest.find('"', static_cast<size_t>(statusStart));
        if (statusEnd == String::npos || static_cast<int64_t>(statusEnd) == statusStart)
            return false;
        const String name = manifest.substr(static_cast<size_t>(nameStart), nameEnd - static_cast<size_t>(nameStart));
        const String status =
            manifest.substr(static_cast<size_t>(statusStart), statusEnd - static_cast<size_t>(statusStart));
        if (NetworkDocument* document = FindDocument(name)) {
            if (status == "success") {
                document->mFlags &= ~NetworkDocument::eDocumentFailed;
                document->mStatus = String();
            } else {
                document->mFlags |= NetworkDocument::eDocumentFailed;
                document->mStatus.append(status);
            }
        } else {
            ConsoleBase::Get().PrintfAt(0, nullptr, "Manifest names the unknown document '%s'\n", name.c_str());
        }
        position = static_cast<int64_t>(statusEnd) + kNetDocEntryTail;
    }
    return true;
}

NetworkDocument* NetworkDocumentSet::FindDocument(const String& name) {
    Ptr<NetworkDocument>* slot = mDocuments.FindValue(name);
    return slot != nullptr ? slot->Get() : nullptr;
}

String NetworkDocumentSet::ReadDocument(const String& name, String& text) {
    NetworkDocument* document = FindDocument(name);
    if (document == nullptr || (document->mFlags & NetworkDocument::eDocumentReceived) == 0)
        return String(kNetDocMissing);
    Ptr<ResourceConcreteLocation> temp = FindTempLocation();
    if (!temp)
        return String(kNetDocMissing);
    Ptr<DataStream> stream =
        temp->OpenStream(Symbol(document->mAddress.GetResource()), ResourceConcreteLocation::eStreamMode_Read, 0);
    if (!ReadStreamText(stream, text))
        return String(kNetDocMissing);
    return String();
}

String NetworkDocumentSet::GetDocumentAddress(const String& name, ResourceAddressString& address) {
    NetworkDocument* document = FindDocument(name);
    if (document == nullptr)
        return String(kNetDocMissing);
    address = document->mAddress;
    return String();
}

void NetworkDocumentSet::DetachFile(const String& name) {
    if (NetworkDocument* document = FindDocument(name))
        document->mbOwnsFile = false;
}

void NetworkDocumentSet::Clear() {
    for (auto& entry : mDocuments) {
        if (entry.second->mbOwnsFile)
            DeleteFile(entry.second->mAddress);
        delete entry.second.Get();
    }
    mDocuments.clear();
}

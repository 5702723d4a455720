#pragma once
// Named JSON documents travelling together in one web-service request or reply.
//
// A request body is one JSON object whose members are the documents, in the order added:
//
//     NetworkDocumentSet set;
//     set.AddDocument("doc1", "{\"x\":1}");
//     String body = set.FinishBody();            // {"doc1":{"x":1}}
//
// A multi-document reply is not parsed as JSON: the service puts its item key (the reply
// header "X-KVG-itemKey") in front of every member name, and ParseReply cuts the reply at
// those keys, writes every document to "IN_" + name in "<Temp>/" (while another set or owner
// holds that file, "IN_" + name + "-2" and so on) and applies the statuses of the "manifest"
// member. The set owns its documents; the "IN_" files of the documents it
// received are removed when the set goes, unless DetachFile handed one to another owner.
//
// Reply member names come from outside: a name becomes a file name only when IsValidName
// accepts it and it is one safe path component; any other name fails the reply. The cutter
// never reads past the reply. A set belongs to one thread at a time; it has no lock.
#include <cstdint>

#include "containers/Map.h"
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "resource/locations/ResourceAddress.h"

class DataStream;
class ResourceConcreteLocation;

class NetworkDocument {
public:
    enum Flags : int32_t {
        eDocumentReceived = 2,  // came in the last parsed reply and has a file
        eDocumentFailed = 4,    // the manifest reported a failure, or the reply had no manifest
    };

    explicit NetworkDocument(const String& name) : mName(name) {}

    int32_t mFlags = 0;
    ResourceAddressString mAddress;  // the "IN_" file of a received document; else empty
    String mName;
    String mStatus;  // the manifest's status texts of a failed document
    bool mbOwnsFile = false;  // the set deletes the file when it goes
};

class NetworkDocumentSet {
public:
    NetworkDocumentSet();
    ~NetworkDocumentSet();
    NetworkDocumentSet(const NetworkDocumentSet&) = delete;
    NetworkDocumentSet& operator=(const NetworkDocumentSet&) = delete;

    // False for an empty name or one holding / < > * ? ! (and, since names are written into
    // the body unescaped, a double quote, a backslash or a control byte).
    static bool IsValidName(const String& name);

    // Appends the member and records a new document under the name (replacing any record of
    // that name). False, changing nothing, for an invalid name.
    bool AddDocument(const String& name, const String& text);
    // The same with the whole text of the resource at `address`. False for an invalid name,
    // an unknown location, or a resource that is missing, empty or unreadable.
    bool AddDocumentFromResource(const String& name, const ResourceAddressString& address);
    // Closes the body with "}" and returns it; once, after the last document.
    String FinishBody();
    static void ResetBody(String& body);

    // Applies the multi-document reply `body` cut by `itemKey`: `error` is empty on success,
    // else "Parse Error", "Missing Body" or "Missing Manifest".
    void ParseReply(String& error, const String& body, const String& itemKey);

    // The text of a received document's file into `text`: "" on success, else "Missing".
    String ReadDocument(const String& name, String& text);
    // The address of a document's file: "" when the set has the document, else "Missing".
    String GetDocumentAddress(const String& name, ResourceAddressString& address);
    // Leaves the document's file in place when the set goes (another owner took it).
    void DetachFile(const String& name);
    // Removes every document; files the set still owns are deleted.
    void Clear();

    NetworkDocument* FindDocument(const String& name);
    const Map<String, Ptr<NetworkDocument>>& GetDocuments() const { return mDocuments; }
    const String& GetBody() const { return mBody; }

    // The "<Temp>/" location; null when it is not registered.
    static Ptr<ResourceConcreteLocation> FindTempLocation();
    // The whole content of `stream` (read through its size) into `text`, cut at its first NUL
    // byte. False for a null, empty or unreadable stream.
    static bool ReadStreamText(const Ptr<DataStream>& stream, String& text);
    // Creates (or empties) `fileName` in `location` and writes `size` bytes of `data`.
    static bool WriteResourceBytes(ResourceConcreteLocation* location, const String& fileName, const char* data,
                                   size_t size);
    // Whether a name from outside may become part of a file name: IsValidName and one safe
    // path component.
    static bool IsSafeReplyName(const String& name);
    // Deletes the file at `address` (nothing for an empty address) and gives its name free
    // again; the owner of a detached "IN_" file deletes it through this.
    static void DeleteFile(const ResourceAddressString& address);

private:
    void AppendMember(const String& name, const char* text, size_t length);
    NetworkDocument* TakeDocument(const String& name);
    // One reply member written to its file; false on a refused name or a failed write.
    bool StoreMember(ResourceConcreteLocation* temp, const String& name, const char* value, size_t length);
    // Applies the manifest's statuses; false for a malformed entry.
    bool ApplyManifest(const String& manifest);

    String mBody;
    Map<String, Ptr<NetworkDocument>> mDocuments;
};

KV_META_CLASS_NAME(NetworkDocument)

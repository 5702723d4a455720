#pragma once
// The default resource operations of every type: load (25), save (68), copy to a location
// (70), delete from a location (71), embedded registration (72, 73), disposal (76) and the
// video-memory size (77). Each is called as (object, type, null member, user data) with the
// user data named below, and answers 1 (done), 0 (failed) or 2 (not handled).
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"

class DeferredCall;
class HandleObjectInfo;
struct MetaSaveRequest;

// Operation 25 (null object, MetaLoadRequest). Without a location the resource search picks
// one. Kind 2 opens the resource there and reads a new object of the type through a meta
// stream with the request's cipher (1 when the read succeeded; the object stays in the
// request either way); kind 1 asks the location whether it holds the name (always 1, the
// answer in mbExists); kind 0 answers whether a location was found.
int MetaOperation_LoadFromLocation(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                   void* pUserData);
// Operation 68 (object, MetaSaveRequest): writes the object through a meta stream into the
// request's location. The location must make the resource writable, so only resources it
// holds are overwritten, unless the request names a file for a new one. 1 when written; the
// request's location then names where the bytes went.
int MetaOperation_SaveToResourceLocation(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                         void* pUserData);
// The asynchronous form of operation 68, for saves made on the main thread. A save still
// pending in `pending` completes first. The object's image is written into memory, copied on a
// job into "<file>.saving" beside the resource, and on the main loop, once every byte arrived,
// the temporary file replaces the resource (a failed copy leaves the resource as it was and
// removes the temporary file); then `onSaved` runs with the object and whether it was saved
// (`pending` still holding the save), and `pending` is emptied. 1 when the save is under way (or,
// without a deferred-call queue, done); 0 when it could not start.
using MetaSaveCompletion = void (*)(void* pObj, bool saved);
int MetaOperation_SaveToResourceLocationAsync(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                              MetaSaveRequest& request, Ptr<DeferredCall>& pending,
                                              MetaSaveCompletion onSaved);
// The synchronous form with the same temporary file: the resource is replaced only when the
// whole image was written. 1 when saved.
int MetaOperation_SaveToResourceLocationReplacing(void* pObj, MetaClassDescription* pClassDesc,
                                                  MetaSaveRequest& request);
// Operation 70 (null object, MetaCopyRequest): reads the source into a new object (the
// request's result), gives it the destination name (operation 22) and saves it into the
// destination location through operation 68. 1 when saved.
int MetaOperation_CopyToLocation(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                 void* pUserData);
// Operation 71 (null object, MetaDeleteRequest): the location deletes the name; 0 without one.
int MetaOperation_DeleteFromLocation(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                     void* pUserData);
// Operations 72 and 73 (object, owner record): register or release every embedded member of
// the object (member flag 0x800000, neither member nor type excluded from serialisation) in the
// handle object cache under its embedded name. 0 for a null object, type or record, else 1.
int MetaOperation_AddEmbeddedResourceHandles(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                             void* pUserData);
int MetaOperation_RemoveEmbeddedResourceHandles(void* pObj, MetaClassDescription* pClassDesc,
                                                MetaMemberRecord* pMember, void* pUserData);
// Operation 76 (object, null): deletes the object through its type. 1.
int MetaOperation_UnloadObject(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                               void* pUserData);
// Operation 77 (object, int32 bytes out): no video memory. 1.
int MetaOperation_GetVideoMemorySize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                     void* pUserData);

// The cache name of an embedded member: '"', the owner's name Symbol in decimal, ':', the
// member name, then '" Embedded Resource'.
Symbol MakeEmbeddedResourceName(const Symbol& ownerName, const char* memberName);

// Installs the defaults above; run once at start-up.
void Meta_RegisterResourceOperations();

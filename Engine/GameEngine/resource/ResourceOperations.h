#pragma once
// The default resource operations of every type: load (25), save (68), embedded
// registration (72, 73) and disposal (76). Each is called as (object, type, null member,
// user data) with the user data named below.
#include "meta/MetaClassDescription.h"

// Operation 25 (null object, MetaLoadRequest). Kind 2 opens the resource's stream at the
// request's location (found by name when missing) and reads a new object of the type through
// a meta stream with the request's cipher; kind 1 asks the location whether it holds the name;
// kind 0 only locates. 1 on success, else 0 with a console message on "ResourceLocation" for a
// failed read.
int MetaOperation_LoadFromResourceLocation(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                           void* pUserData);
// Operation 68 (object, MetaSaveRequest): writes the object through a meta stream into the
// existing resource at the request's location. 1 when written, else 0.
int MetaOperation_SaveToResourceLocation(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                         void* pUserData);
// Operations 72 and 73 (object, record). Registering embedded resources in the handle object
// cache comes with the embedded resource kinds; until then both answer 1.
int MetaOperation_AddEmbeddedResourceHandles(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                             void* pUserData);
int MetaOperation_RemoveEmbeddedResourceHandles(void* pObj, MetaClassDescription* pClassDesc,
                                                MetaMemberRecord* pMember, void* pUserData);
// Operation 76 (object, null): deletes the object through its type. 1.
int MetaOperation_UnloadObject(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                               void* pUserData);

// Installs the five defaults above; run once at start-up.
void Meta_RegisterResourceOperations();

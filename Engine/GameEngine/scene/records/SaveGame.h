#pragma once
// The record every save bundle carries under "default.save", beside one entry per saved
// runtime property set (named by the set's resource name):
//
//   SaveGame ("save")  mLuaDoFile (String), mAgentInfo (DCArray<SaveGame::AgentInfo>),
//                      mRuntimePropNames (Set<Symbol>), mEnabledDynamicSets (Set<Symbol>)
//   SaveGame::AgentInfo  mAgentName (Symbol), mSceneName (Symbol), mPosition (Vector3),
//                      mQuaternion (Quaternion), mbAttached (bool), mAttachedToAgent (Symbol),
//                      mAttachedToNode (Symbol)
//
// Both are written member by member by the default serialisation; a reader of older data
// keeps the constructed value of a member the data lacks. Reading the array checks its count
// against the bytes left before it grows.
#include "containers/DCArray.h"
#include "containers/Set.h"
#include "core/text/MetaTypeName.h"
#include "core/math/vectors/Quaternion.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/math/vectors/Vector3.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class SaveGame {
public:
    // The placement of one agent that moved away from its scene's start location.
    struct AgentInfo {
        Symbol mAgentName;
        Symbol mSceneName;  // empty when the agent had no scene
        Vector3 mPosition;
        Quaternion mQuaternion;
        bool mbAttached = false;
        Symbol mAttachedToAgent;
        Symbol mAttachedToNode;  // empty when attached to the agent's root node
    };

    String mLuaDoFile;
    DCArray<AgentInfo> mAgentInfo;
    Set<Symbol> mRuntimePropNames;
    Set<Symbol> mEnabledDynamicSets;
};

// The name of the SaveGame entry of a save bundle.
constexpr const char* kSaveGameEntryName = "default.save";

KV_META_CLASS_NAME(SaveGame)
KV_META_STRUCT_NAME(SaveGame::AgentInfo)
KV_META_DECLARE_TYPE(SaveGame)
KV_META_DECLARE_TYPE(SaveGame::AgentInfo)

#pragma once
// ParticleProperties: the resource named by "Emitter - Properties" (extension "particle"): a
// named set of property animations that particles follow over their lives, with up to four
// embedded textures. Each animation may embed a chore (data flag 0x1) and a table of sampled
// property values (data flag 0x2).
//
// Stored form (operation 74): the members mName, mTextureFlags, mTextureCount and mAnimations
// (each animation: mName, mParams, mDataFlags); then, per animation in order, its chore (0x1)
// and its samples (0x2); then the texture of each slot i < mTextureCount whose bit i is set in
// mTextureFlags. A stored texture count above the four slots is refused with a message.
//
// Embedded chores are registered with the handle object cache under "<this object's address
// in decimal>:<animation name's Symbol value in decimal>.chore", non-purgable; a name another
// record already holds (a resource of the game's data, a chore of an object that lived at the
// same address and is still held) is never replaced:
// such a chore is held by a record of its own that no lookup finds. Destroying the resource
// flushes its chores from the cache, releases its textures and frees each samples table once.
//
// Copies own copies of the samples tables and share the textures (counted, released by the
// last holder) and the chores (one more handle reference).
#include <cstdint>
#include <memory>

#include "containers/DCArray.h"
#include "core/base/Flags.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class Chore;
class K3Texture;
class ParticlePropertySamples;

class ParticleProperties {
public:
    static constexpr int32_t kTextureSlotCount = 4;

    struct AnimationParams {
        Vector3 mPositionMin;
        Vector3 mPositionMax;
    };

    struct Animation {
        enum : int32_t { eDataFlag_Chore = 0x1, eDataFlag_Samples = 0x2 };

        Animation() = default;
        // Copies the name, parameters and flags, the samples pointer (not the table: the
        // owning ParticleProperties decides) and the chore handle (one more reference).
        Animation(const Animation& other) = default;
        Animation& operator=(const Animation& other) = default;
        // Releases the chore handle and forgets the samples (the owner frees them).
        ~Animation() { mpSamples = nullptr; }

        Symbol mName;
        AnimationParams mParams;
        Flags mDataFlags;
        ParticlePropertySamples* mpSamples = nullptr;
        Handle<Chore> mhChore;
    };

    ParticleProperties() = default;
    ParticleProperties(const ParticleProperties& other);
    ParticleProperties& operator=(const ParticleProperties&) = delete;
    ~ParticleProperties();

    // The index of the first animation named `name`; -1 when none has it.
    int32_t FindAnimation(const Symbol& name) const;
    // The texture in `slot` (0 to 3); null for an empty slot or a slot out of range.
    K3Texture* GetTexture(int32_t slot) const;
    // Puts `texture` (owned from now on, null empties) into `slot` and sets or clears the
    // slot's flag. False for a slot out of range (the texture is then released).
    bool SetTexture(int32_t slot, K3Texture* texture);
    // Gives `animation` a samples table of its own (owned from now on; null removes it) and
    // sets or clears its samples flag.
    void SetSamples(int32_t animation, ParticlePropertySamples* samples);
    // Registers `chore` (owned from now on) as animation `animation`'s embedded chore under
    // the resource's naming rule and sets its chore flag. False when the chore could not be
    // registered (it is then deleted).
    bool SetChore(int32_t animation, Chore* chore);

    // The cache name of the embedded chore of the animation named `animationName`.
    String GetEmbeddedChoreName(const Symbol& animationName) const;

    // Drops every embedded chore, texture and samples table and empties the animation list.
    void Clear();

    String mName;
    std::shared_ptr<K3Texture> mpTextures[kTextureSlotCount];
    DCArray<Animation> mAnimations;
    Flags mTextureFlags;
    int32_t mTextureCount = kTextureSlotCount;
    bool mbFlag = false;  // not stored; only copied

    // Type operations: 22 set name, 74 serialise, 75 finish.
    static int MetaOperation_SetName(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                     void* pUserData);
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                       void* pUserData);
    static int MetaOperation_SerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                             void* pUserData);

private:
    void ReleaseSamples();
    void FlushChores();
    // Registers a chore read or set for `animation`; false when no record could be made.
    bool RegisterChore(Animation& animation, Chore* chore);
};

KV_META_CLASS_NAME(ParticleProperties)
KV_META_STRUCT_NAME(ParticleProperties::Animation)
KV_META_STRUCT_NAME(ParticleProperties::AnimationParams)
KV_META_DECLARE_TYPE(ParticleProperties)
KV_META_DECLARE_TYPE(ParticleProperties::Animation)
KV_META_DECLARE_TYPE(ParticleProperties::AnimationParams)

/*
 * Connects Animation to the engine's type descriptions and manages the storage, ownership and
 * lookup of its animated values. Serialising runs the described members first, so that mVersion is
 * known, and then SerializeValues, which writes the value block or reads it in the current or the
 * older layout. The current layout builds values side by side in one allocation with a second one
 * for key data, while older files and copies give separate objects. DestroyValue tells the two
 * apart by address, so the value list, the block pointer and the block size have to change
 * together. Chores receive the values through AnimationAddToChoreInst, and the originals stay the
 * animation's own.
 */
#include "animation/Animation.h"

#include <algorithm>

#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/mixers/SkeletonPoseCompoundValue.h"
#include "animation/values/KeyframedValue.h"
#include "scene/world/LocationInfo.h"
#include "render/overlay/K3OverlayObject.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "core/console/ConsoleBase.h"
#include "core/memory/EngineHeap.h"
#include "core/console/ErrorMacros.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaDefaultOperations.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/handles/ResourceOperations.h"

namespace {

constexpr uint32_t kStreamOldFormFlag = 0x1;   // the stream met data in an older form
// A stored flag word with neither of these bits counts as the older form; ReadFlagsAndNames then
// sets eBehaviour1.
constexpr int32_t kBehaviourBits = eBehaviour1 | eBehaviour2;
// Who owns a value is the program's business, never the file's.
constexpr int32_t kOwnershipBits = eOwnedByHolder | eExternallyOwned;
// Written by every save. Reading takes any version from 4 up as the current layout and the lower
// ones as the old layout.
constexpr int32_t kWrittenVersion = 5;
// Used for the start of both allocations, and matched by the rounding to 32 that ReadCurrentLayout
// applies to the key data offset.
constexpr uint64_t kAnimationValueAlignment = 32;
// A run's length is stored in 16 bits, so a longer run is split: 70000 values of one type become
// entries of 65535 and 4465.
constexpr int kMaxEntryCount = 0xFFFF;

// Where AnimationValueInterfaceBase sits inside an object of `type`, found through the type's
// base-class members (a value type may derive from it through a base that is not its first,
// as KeyframedValue<T> does); -1 when `type` is not an animated value.
int64_t AnimatedValueBaseOffset(const MetaClassDescription* type, int depth = 0) {
    // The depth limit ends the recursion on a description that lists itself among its bases,
    // directly or through others.
    if (type == nullptr || depth > 16)
        return -1;
    if (type == GetTypeDescription<AnimationValueInterfaceBase>())
        return 0;
    for (const MetaMemberRecord* member = type->mpFirstMember; member != nullptr; member = member->mpNextMember) {
        // An ordinary member may itself be an animated value, but that does not make the type
        // holding it one, so just base-class records are followed.
        if ((member->mFlags & kMetaMember_BaseClass) == 0)
            continue;
        const int64_t inner = AnimatedValueBaseOffset(member->mpMemberDesc, depth + 1);
        // Offsets add up on the way back: a base at 16 whose own animated base lies at 8 gives 24.
        // Zero is a valid answer, hence the test against -1 by sign.
        if (inner >= 0)
            return member->mOffset + inner;
    }
    return -1;
}

// The description of a stored value type, or null with a console message.
MetaClassDescription* FindValueType(Symbol name, bool inPlace) {
    MetaClassDescription* type = MetaClassDescription::FindBySymbol(name);
    KV_FAIL_COND_V_MSG(type == nullptr, nullptr, "Animation: unknown value type %016llx\n",
                       static_cast<unsigned long long>(name.GetCRC()));
    // The two layouts need different entries: the current one constructs into the value block, the
    // old one asks the type for a new object.
    const MetaLifecycleTable* lifecycle = type->mpLifecycle;
    // The abstract root makes no object: its construct entry leaves the storage as it was.
    const bool constructible = lifecycle != nullptr && type != GetTypeDescription<AnimationValueInterfaceBase>() &&
                               (inPlace ? lifecycle->mpConstruct != nullptr : lifecycle->mpCreate != nullptr);
    // The offset also has to lie inside the object, since it is later added to a raw address to
    // reach the interface.
    const int64_t baseOffset = AnimatedValueBaseOffset(type);
    KV_FAIL_COND_V_MSG(baseOffset < 0 || baseOffset >= static_cast<int64_t>(type->mClassSize) || !constructible, nullptr,
                       "Animation: the type '%s' is not an animated value\n", type->mpTypeInfoName);
    return type;
}

// A count read from the stream that cannot be: negative, or more than `bytesLeft` allows
// at `bytesEach` bytes each.
bool CountExceedsStream(int64_t count, uint64_t bytesLeft, uint64_t bytesEach) {
    // The sign is tested first because a negative count turns into a huge unsigned number that
    // could wrap in the product. With 100 bytes left, 10 entries of 12 bytes need 120 and are
    // refused.
    return count < 0 || static_cast<uint64_t>(count) * bytesEach > bytesLeft;
}

// Padding the read of one value may add to the key data beyond its stored bytes: the rounding
// to 32 bytes before the value and the rounding of each piece it takes (a word, or 32 bytes
// for a skeleton pose's block).
constexpr uint64_t kKeyDataPaddingPerValue = 64;

// Whether `dataSize` bytes of key data can come from the `valueCount` values still in the
// stream: what they store, with the padding their read adds. The takes stay bounded by the
// block itself; this only keeps a short stream from asking for a large block.
bool KeyDataFitsStream(int32_t dataSize, int64_t valueCount, uint64_t bytesLeft) {
    // With 500 bytes left and 10 values to come, up to 500 + 64 * 10 = 1140 bytes of key data are
    // accepted. The size must not be negative here, as the cast would make it huge; the caller
    // tests for above zero first.
    return static_cast<uint64_t>(dataSize) <= bytesLeft + kKeyDataPaddingPerValue * static_cast<uint64_t>(valueCount);
}

// The operations get an untyped pointer; the cast holds because they are registered on Animation's
// own description.
Animation& AsAnimation(void* pObj) {
    return *static_cast<Animation*>(pObj);
}

// The caller passes the address of a float as user data and reads the length from it.
int AnimationGetLength(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    *static_cast<float*>(pUserData) = AsAnimation(pObj).mLength;
    return eMetaOp_Succeed;
}

// The caller passes a String; it is kept as a Symbol, the form FindAnimatedValue and the value
// names use too.
int AnimationSetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    AsAnimation(pObj).mName = Symbol(*static_cast<const String*>(pUserData));
    return eMetaOp_Succeed;
}

// 3: hands the animation's values to a chore agent instance under the resource controller.
// Single-joint poses are gathered into one compound pose ("root" also goes alone, as the
// root's own value). The animation keeps its values; the compound and copies made here are
// owned by whoever takes them.
int AnimationAddToChoreInst(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    Animation& animation = AsAnimation(pObj);
    auto* context = static_cast<ChoreResourceContext*>(pUserData);
    // All parts of the context are checked before anything is changed, so a failure leaves the
    // chore and the controller as they were.
    if (context == nullptr || context->mpAgentInst == nullptr || context->mpController == nullptr ||
        context->mpResource == nullptr)
        return eMetaOp_Fail;
    Ptr<PlaybackController> controller(context->mpController);
    // The values handed over below still belong to the animation, so the controller is given the
    // animation's handle to hold.
    if (animation.mpHandleInfo != nullptr)
        controller->HoldHandle(HandleBase(animation.mpHandleInfo));
    const bool noPose = controller->mFlags.Test(0x1);
    const bool noBlocking = context->mpResource->mFlags.Test(eChoreResNoBlockingKeys);
    SkeletonPoseCompoundValue* compound = nullptr;
    // Takes charge of an object made in this function: if the agent instance does not accept it,
    // it is deleted here. Null is ignored, so callers need not test a failed clone or a compound
    // that was never made.
    const auto offerCopy = [&](AnimationValueInterfaceBase* copy) {
        if (copy != nullptr && !context->mpAgentInst->AddAnimatedValue(*context, copy))
            delete copy;
    };
    for (int32_t i = 0; i < animation.mValues.GetSize(); ++i) {
        AnimationValueInterfaceBase* value = animation.mValues[i].Get();
        if (value == nullptr || (noPose && value->IsConstant()))
            continue;
        const int kind = value->GetType();
        // Under this resource flag, path movers and values with the tested bit are left out before
        // any pose is gathered or any copy is made.
        if (noBlocking && (kind == eValueKind_PathMover || (value->mFlags & 0x400000) != 0))
            continue;
        if (kind == eValueKind_LookAt && value->QueryMixer() == nullptr) {
            // Made on the first single-joint pose, so an animation without one adds no compound.
            // Its behaviour bits come from that first pose; later poses do not change them.
            if (compound == nullptr) {
                compound = new SkeletonPoseCompoundValue();
                compound->mName = Symbol("SkeletonPose");
                compound->SetType(eValueKind_SkeletonPose);
                compound->mFlags |= eOwnedByHolder | (value->mFlags & (eBehaviour1 | eBehaviour2));
            }
            // The compound refers to the animation's own value, at full contribution; the value
            // itself is not cloned.
            compound->AddValue(value, 1.0f);
            if (value->mName == Symbol("root")) {
                // The root needs a second object because the original is already part of the
                // compound and the one offered alone carries a different kind. Setting the kind on
                // the original would change the animation for its other users.
                AnimationValueInterfaceBase* root = value->Clone();
                if (root != nullptr) {
                    root->SetType(eValueKind_RootClone);
                    root->mFlags |= eOwnedByHolder;
                }
                offerCopy(root);
            }
            // A gathered pose reaches the agent instance through the compound, so it must not also
            // be added by itself.
            continue;
        }
        if (auto* keyed = dynamic_cast<KeyframedValue<LocationInfo>*>(value);
            keyed != nullptr && (value->mFlags & 0x400000) != 0) {
            // Location keys name agents of the chore: they follow the instance's remap.
            const ChoreInst* instance = context->mpAgentInst->GetChoreInst();
            // Without a chore instance names map to themselves, so no change is found and the
            // original value is used.
            const auto remapped = [instance](const String& name) {
                return instance != nullptr ? instance->RemapAgentName(name, true) : name;
            };
            // Looks for a first key whose agent name would change. When no key is affected, the
            // copy is avoided and the shared original goes to the chore.
            bool changes = false;
            for (int32_t k = 0; k < keyed->mSamples.GetSize() && !changes; ++k)
                changes = remapped(keyed->mSamples[k].mValue.mAttachmentAgent) != keyed->mSamples[k].mValue.mAttachmentAgent;
            if (changes) {
                // The animation may serve several chores with different remaps, so the names are
                // changed in a copy and the original keeps the authored ones.
                auto* copy = new KeyframedValue<LocationInfo>(*keyed);
                copy->mFlags |= eOwnedByHolder;
                for (int32_t k = 0; k < copy->mSamples.GetSize(); ++k)
                    copy->mSamples[k].mValue.mAttachmentAgent = remapped(copy->mSamples[k].mValue.mAttachmentAgent);
                offerCopy(copy);
                // The remapped copy stands in for the original; going on to the call below would
                // add the same motion twice.
                continue;
            }
        }
        context->mpAgentInst->AddAnimatedValue(*context, value);
    }
    // Offered after the loop, when the compound has gathered all the poses.
    offerCopy(compound);
    return eMetaOp_Succeed;
}

// 74: the members, then the value block.
int AnimationSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    Animation& animation = AsAnimation(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    KV_FAIL_COND_V_MSG(stream == nullptr, eMetaOp_Fail, "Animation: serialised without a stream\n");
    // The version is itself a described member, so it has to be set before the members are
    // written. The values that follow are always written in the current layout, and an animation
    // read from an older file would otherwise keep its old number.
    if (stream->IsWriting())
        animation.mVersion = kWrittenVersion;
    const int members = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (members != eMetaOp_Succeed)
        return members;
    // On reading, the members have just supplied the mVersion that selects the layout of the value
    // block.
    return animation.SerializeValues(*stream);
}

// 15: the members, then each value with its own description (the value list holds no
// state of its own: its pointers are not followed by the default).
int AnimationStateCrc(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int members = MetaOperation_StateCrc(pObj, pClassDesc, pMember, pUserData);
    Animation& animation = AsAnimation(pObj);
    for (int32_t i = 0; i < animation.mValues.GetSize(); ++i) {
        AnimationValueInterfaceBase* value = animation.mValues[i].Get();
        // The value's own description is used, since the list knows just the common base. Null
        // values and values without a description add nothing to the checksum.
        MetaClassDescription* type = value != nullptr ? value->GetDescription() : nullptr;
        if (type != nullptr)
            MetaOperation_StateCrc(value->GetObject(), type, nullptr, pUserData);
    }
    // Any answer of the default other than failure is reported as success, because the values have
    // been added by then.
    return members == eMetaOp_Fail ? eMetaOp_Fail : eMetaOp_Succeed;
}

// 72: the default, then the record is remembered.
int AnimationRegisterEmbedded(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int answer = MetaOperation_AddEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    // The record is taken over only when the default succeeds; otherwise the animation keeps the
    // record it had.
    if (answer == eMetaOp_Succeed)
        AsAnimation(pObj).SetHandleObjectInfo(static_cast<HandleObjectInfo*>(pUserData));
    return answer;
}

constexpr MetaLifecycleTable kAnimationLifecycle{
    &MetaStandardLifecycle<Animation>::Create,         &MetaStandardLifecycle<Animation>::Delete,
    &MetaStandardLifecycle<Animation>::Construct,      &MetaStandardLifecycle<Animation>::CopyConstruct,
    &MetaStandardLifecycle<Animation>::Destroy,        &Animation::MetaResolveConcrete<Animation>};

void DescribeAnimation(MetaClassDescription* desc) {
    // Static because the description links to these records instead of holding them:
    // AnimatedValueBaseOffset walks such a chain long after this function has returned. The array
    // sizes must match the entries added below.
    static MetaMemberRecord sMembers[7];
    static MetaOperationEntry sOps[7];
    desc->mpLifecycle = &kAnimationLifecycle;
    desc->mpExt = "anm";
    MetaAddOperation(desc, sOps[0], eMetaOperation_GetLength, &AnimationGetLength);
    MetaAddOperation(desc, sOps[1], eMetaOperation_StateCrc, &AnimationStateCrc);
    MetaAddOperation(desc, sOps[2], eMetaOperation_AddToChoreInst, &AnimationAddToChoreInst);
    MetaAddOperation(desc, sOps[3], eMetaOperation_SetName, &AnimationSetName);
    MetaAddOperation(desc, sOps[4], eMetaOperation_Serialize, &AnimationSerialize);
    MetaAddOperation(desc, sOps[5], eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish);
    MetaAddOperation(desc, sOps[6], eMetaOperation_RegisterEmbedded, &AnimationRegisterEmbedded);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mVersion", KV_META_OFFSET_OF(Animation, mVersion), GetTypeDescription<int>());
    members.Add(sMembers[1], "mFlags", KV_META_OFFSET_OF(Animation, mFlags), GetTypeDescription<Flags>());
    members.Add(sMembers[2], "mName", KV_META_OFFSET_OF(Animation, mName), GetTypeDescription<Symbol>());
    members.Add(sMembers[3], "mLength", KV_META_OFFSET_OF(Animation, mLength), GetTypeDescription<float>());
    members.Add(sMembers[4], "mAdditiveMask", KV_META_OFFSET_OF(Animation, mAdditiveMask), GetTypeDescription<float>());
    // Left out of the default serialisation because SerializeValues stores the values itself,
    // after the members.
    members.Add(sMembers[5], "mValues", KV_META_OFFSET_OF(Animation, mValues),
                GetTypeDescription<DCArray<Ptr<AnimationValueInterfaceBase>>>(), kMetaMember_NotSerialized);
    members.Add(sMembers[6], "mToolProps", KV_META_OFFSET_OF(Animation, mToolProps), GetTypeDescription<ToolProps>(),
                kMetaMember_SkipStateCrc | kMetaMember_Marker20);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Animation>::Get() {
    return MetaBuildDescription<Animation>(&DescribeAnimation);
}

// ---- Lifetime ---------------------------------------------------------------------------------

Animation::Animation(const Animation& other)
    : mVersion(other.mVersion),
      mFlags(other.mFlags),
      mName(other.mName),
      mLength(other.mLength),
      mAdditiveMask(other.mAdditiveMask),
      mToolProps(other.mToolProps) {
    // Each value is cloned and neither block is taken over, so the clones lie outside any value
    // block and are deleted singly. A null value, or one whose Clone gives null, is left out, so
    // the copy can list fewer values than the source.
    for (int i = 0; i < other.mValues.GetSize(); ++i) {
        const AnimationValueInterfaceBase* value = other.mValues[i].Get();
        AnimationValueInterfaceBase* copy = value != nullptr ? value->Clone() : nullptr;
        if (copy == nullptr)
            continue;
        // With this bit still set, DestroyValue would pass over the clone and it would leak.
        copy->mFlags &= ~eExternallyOwned;  // the copy is this animation's own
        if (mValues.AddElement(Ptr<AnimationValueInterfaceBase>(copy)) == nullptr)
            delete copy;
    }
}

Animation::Animation(Animation&& other) noexcept {
    MoveFrom(other);
}

Animation::~Animation() {
    ClearValues();
}

// Turns the address of a whole object into that of its interface. A plain cast would be wrong
// wherever the interface is not the first base, so the offset is added in bytes. Gives null for a
// null object or a type that is not an animated value.
AnimationValueInterfaceBase* Animation::AsAnimatedValue(void* object, const MetaClassDescription* type) {
    const int64_t offset = AnimatedValueBaseOffset(type);
    if (object == nullptr || offset < 0)
        return nullptr;
    return reinterpret_cast<AnimationValueInterfaceBase*>(static_cast<uint8_t*>(object) + offset);
}

MetaClassDescription* Animation::GetDescription() const {
    return GetTypeDescription<Animation>();
}

// The range includes the first byte and excludes the end. It covers a value whose interface lies
// some way into its object, as FindValueType has made sure that the offset stays within the class
// size.
bool Animation::IsInValueBlock(const AnimationValueInterfaceBase* value) const {
    const auto* address = reinterpret_cast<const uint8_t*>(value);
    return mpValueBlock != nullptr && address >= mpValueBlock && address < mpValueBlock + mValueBlockSize;
}

// Three cases: an externally owned value is left alone, one in the value block has just its
// destructor run because its memory goes with the block, and a separate one is deleted.
void Animation::DestroyValue(AnimationValueInterfaceBase* value) const {
    if (value == nullptr || (value->mFlags & eExternallyOwned) != 0)
        return;
    if (IsInValueBlock(value))
        value->~AnimationValueInterfaceBase();
    else
        delete value;
}

void Animation::ClearValues() {
    for (int i = 0; i < mValues.GetSize(); ++i) {
        AnimationValueInterfaceBase* value = mValues[i].Get();
        // The list lets go of the value before it is destroyed, so the entry does not point at a
        // dead object.
        mValues[i] = nullptr;
        DestroyValue(value);
    }
    mValues.Truncate(0);
    // The blocks are freed after the loop: the destructors run on objects inside the first, and
    // the values may have taken key data from the second.
    EngineHeap::Free(mpValueBlock);
    EngineHeap::Free(mpValueData);
    mpValueBlock = nullptr;
    mpValueData = nullptr;
    mValueDataSize = 0;
    mValueBlockSize = 0;
    mLength = 0.0f;
}

void Animation::MoveFrom(Animation& source) {
    if (&source == this)
        return;
    // Destroys what this animation held. It also zeroes the length, so the new length has to be
    // set after it. Moving onto itself would destroy the very values to be moved, hence the test
    // above.
    ClearValues();
    mName = source.mName;
    mLength = source.mLength;
    for (int i = 0; i < source.mValues.GetSize(); ++i)
        mValues.AddElement(source.mValues[i]);
    // Emptied without destroying, as the values now belong here; the source's destructor would
    // otherwise destroy them a second time.
    source.mValues.Truncate(0);
    // The block has to come along with the values: IsInValueBlock goes by address, and without it
    // they would be deleted as separate objects.
    mpValueBlock = source.mpValueBlock;
    mValueBlockSize = source.mValueBlockSize;
    mpValueData = source.mpValueData;
    mValueDataSize = source.mValueDataSize;
    source.mpValueBlock = nullptr;
    source.mValueBlockSize = 0;
    source.mpValueData = nullptr;
    source.mValueDataSize = 0;
}

// Takes a value out of the list and destroys it, setting the caller's pointer to null. A pointer
// that is not in the list is left untouched. The memory of a value in the block is not given back
// until ClearValues.
void Animation::RemoveValue(AnimationValueInterfaceBase*& value) {
    for (int i = 0; i < mValues.GetSize(); ++i) {
        if (mValues[i].Get() != value)
            continue;
        // Closes the gap and keeps the order: removing B from A, B, C gives A, C, C, and the
        // truncation then drops the last entry.
        for (int j = i + 1; j < mValues.GetSize(); ++j)
            mValues[j - 1] = mValues[j];
        mValues.Truncate(mValues.GetSize() - 1);
        AnimationValueInterfaceBase* removed = value;
        value = nullptr;
        DestroyValue(removed);
        return;
    }
}

// ---- Lookup -------------------------------------------------------------------------------------

AnimationValueInterfaceBase* Animation::FindAnimatedValue(Symbol name, MetaClassDescription* type, int kind,
                                                          int32_t mask) const {
    // The first match in list order wins. A null type, a kind of 0 and a mask of 0 each switch off
    // their test; the name always has to match.
    for (int i = 0; i < mValues.GetSize(); ++i) {
        AnimationValueInterfaceBase* value = mValues[i].Get();
        if (type != nullptr && value->GetValueDescription() != type)
            continue;
        if (kind != 0 && value->GetType() != kind)
            continue;
        // All bits of the mask are required: flags 0x2 do not satisfy a mask of 0x6, since 0x2 &
        // 0x6 is 0x2.
        if ((value->mFlags & mask) != mask || value->mName != name)
            continue;
        return value;
    }
    return nullptr;
}

AnimationValueInterfaceBase* Animation::FindOverlayValue(int32_t kind) const {
    // The value type is fixed by what the overlay property holds, so a value of the right name but
    // another type is passed over. A kind outside the list gives null.
    MetaClassDescription* type = nullptr;
    switch (kind) {
        case eOverlayValue_Position:
            type = GetTypeDescription<Vector3>();
            break;
        case eOverlayValue_Color:
            type = GetTypeDescription<Color>();
            break;
        case eOverlayValue_Visible:
            type = GetTypeDescription<bool>();
            break;
        case eOverlayValue_ScaleX:
        case eOverlayValue_ScaleY:
        case eOverlayValue_Scale:
        case eOverlayValue_Rotation:
        case eOverlayValue_Alpha:
            type = GetTypeDescription<float>();
            break;
        default:
            return nullptr;
    }
    // Overlay values are property values (kind 5); a value of the same name of another kind
    // drives nothing here.
    return FindAnimatedValue(GetOverlayValueKey(kind), type, eValueKind_Property, 0);
}

bool Animation::HasAdditiveValue() const {
    for (int i = 0; i < mValues.GetSize(); ++i)
        if (mValues[i]->IsAdditive())
            return true;
    return false;
}

// True for an animation without values, as nothing in it changes over time.
bool Animation::AllValuesHaveAtMostOneKey() const {
    for (int i = 0; i < mValues.GetSize(); ++i)
        if (!mValues[i]->IsConstant())
            return false;
    return true;
}

// Stops at the first value that has keys; an empty list counts as having none.
bool Animation::AllValuesHaveNoKeys() const {
    for (int i = 0; i < mValues.GetSize(); ++i)
        if (!mValues[i]->IsEmpty())
            return false;
    return true;
}

bool Animation::HasValueOfKind(int kind) const {
    for (int i = 0; i < mValues.GetSize(); ++i)
        if (mValues[i]->GetType() == kind)
            return true;
    return false;
}

// One value has to carry all bits of the mask; bits spread over several values do not count. A
// mask of 0 is met by any value, so the answer is then whether the list has one.
bool Animation::HasValueWithFlags(int32_t mask) const {
    for (int i = 0; i < mValues.GetSize(); ++i)
        if ((mValues[i]->mFlags & mask) == mask)
            return true;
    return false;
}

// ---- The value block ----------------------------------------------------------------------------

int Animation::SerializeValues(MetaStream& stream) {
    if (stream.IsWriting())
        return WriteValues(stream);
    // From here every path reaches EndBlock, including the failures, so the stream's blocks stay
    // paired. That is why the reading methods return a code instead of closing the block
    // themselves.
    stream.BeginBlock();
    int32_t count = 0;
    stream.SerializeInt(&count);
    int answer = eMetaOp_Fail;
    // The count sizes the list, so it is checked first: at a minimum of one byte per value, a
    // count above the bytes left cannot be real.
    if (stream.HasReadError() || CountExceedsStream(count, stream.GetBytesLeft(), 1))
        ConsolePrintf("Animation: %d values do not fit in the stream\n", count);
    else
        answer = ReadValues(stream, count);
    // Single reads report no error of their own here, so a stream that ran out is caught once at
    // the end and turns an apparent success into a failure.
    if (answer == eMetaOp_Succeed && stream.HasReadError()) {
        ConsolePrintf("Animation: the value block is truncated\n");
        answer = eMetaOp_Fail;
    }
    stream.EndBlock();
    return answer;
}

// The order is value count, key data size, type entries, value contents, flags, then names.
// ReadValues and its helpers take the same order, so a change to one side needs the other changed
// and a new version number.
int Animation::WriteValues(MetaStream& stream) {
    const int32_t count = mValues.GetSize();
    // Runs of values of one type become the type entries.
    struct Run {
        MetaClassDescription* mpType;
        uint16_t mCount;
        uint16_t mTypeWord;
    };
    DCArray<Run> runs;
    for (int32_t i = 0; i < count; ++i) {
        MetaClassDescription* type = mValues[i]->GetDescription();
        KV_FAIL_COND_V_MSG(type == nullptr, eMetaOp_Fail, "Animation: value %d has no type description\n", i);
        const uint16_t word = mValues[i]->GetStoredTypeWord();
        // A new entry starts when the type or the stored word changes, or the 16-bit count is
        // full. Just neighbours are joined, because the reader assigns types by position: float,
        // float, Vector3, float gives three entries with counts 2, 1 and 1.
        if (runs.IsEmpty() || runs[runs.GetSize() - 1].mpType != type || runs[runs.GetSize() - 1].mTypeWord != word ||
            runs[runs.GetSize() - 1].mCount == kMaxEntryCount)
            runs.AddElement(Run{type, 0, word});
        ++runs[runs.GetSize() - 1].mCount;
    }
    stream.BeginBlock();
    int32_t written = count;
    // The size of the key data block this animation was read with; without such a block 0 is
    // written, and the reader then allocates none.
    int32_t dataSize = mValueDataSize > 0 ? mValueDataSize : 0;
    int32_t typeCount = runs.GetSize();
    stream.SerializeInt(&written);
    stream.SerializeInt(&dataSize);
    stream.SerializeInt(&typeCount);
    for (int r = 0; r < runs.GetSize(); ++r) {
        // Copied to locals because the stream calls take an address, the same calls serving both
        // reading and writing.
        Symbol typeName = runs[r].mpType->GetTypeNameSymbol();
        uint16_t runCount = runs[r].mCount;
        uint16_t parameter = runs[r].mTypeWord;
        stream.SerializeSymbol(&typeName);
        stream.SerializeUInt16(&runCount);
        stream.SerializeUInt16(&parameter);
    }
    AnimationValueSerializeContext context;
    context.mpStream = &stream;
    int answer = eMetaOp_Succeed;
    // Stops at the first value that fails and returns that answer at the end; the flags, names and
    // block end are still written.
    for (int32_t i = 0; i < count && answer == eMetaOp_Succeed; ++i)
        answer = mValues[i]->Serialize(context, mValues[i]->GetStoredTypeWord());
    for (int32_t i = 0; i < count; ++i)
        stream.SerializeInt32(&mValues[i]->mFlags);
    // Zero tells the reader that a name follows for each value.
    uint16_t namesOmitted = 0;
    stream.SerializeUInt16(&namesOmitted);
    for (int32_t i = 0; i < count; ++i)
        stream.SerializeSymbol(&mValues[i]->mName);
    stream.EndBlock();
    return answer;
}

int Animation::ReadValues(MetaStream& stream, int32_t count) {
    // The list is made room for once, for every value the block counts.
    KV_FAIL_COND_V_MSG(count > 0 && !mValues.Resize(count), eMetaOp_OutOfMemory, "Animation: no memory for %d values\n",
                       count);
    const int answer = mVersion >= 4 ? ReadCurrentLayout(stream, count) : ReadOldLayout(stream, count);
    if (answer != eMetaOp_Succeed)
        return answer;
    // The type entries may add up to less than the count. This has to be caught before the flags
    // and names, which are stored per counted value and would be read from the wrong place.
    KV_FAIL_COND_V_MSG(mValues.GetSize() != count, eMetaOp_Fail,
                       "Animation: the value types list %d values, the block %d\n", mValues.GetSize(), count);
    return ReadFlagsAndNames(stream);
}

// Works in two passes: the type entries are read and checked first to learn the size of the value
// block, then the values are constructed and read one by one. Nothing is allocated for values
// until all types are known.
int Animation::ReadCurrentLayout(MetaStream& stream, int32_t count) {
    int32_t dataSize = 0;
    int32_t typeCount = 0;
    stream.SerializeInt(&dataSize);
    stream.SerializeInt(&typeCount);
    // A type entry is a Symbol and two u16; the key data comes from the stream too.
    KV_FAIL_COND_V_MSG(stream.HasReadError() || CountExceedsStream(typeCount, stream.GetBytesLeft(), 12), eMetaOp_Fail,
                       "Animation: %d value types do not fit in the stream\n", typeCount);
    struct Entry {
        MetaClassDescription* mpType;
        uint16_t mCount;
        uint16_t mParameter;
    };
    DCArray<Entry> entries;
    int64_t blockSize = 0;
    int64_t total = 0;
    for (int32_t k = 0; k < typeCount; ++k) {
        Symbol typeName;
        Entry entry{nullptr, 0, 0};
        stream.SerializeSymbol(&typeName);
        stream.SerializeUInt16(&entry.mCount);
        stream.SerializeUInt16(&entry.mParameter);
        KV_FAIL_COND_V_MSG(stream.HasReadError(), eMetaOp_Fail, "Animation: the value types are truncated\n");
        entry.mpType = FindValueType(typeName, true);
        if (entry.mpType == nullptr)
            return eMetaOp_Fail;
        // Summed in 64 bits and checked at every entry, so a bad list is refused before it can
        // inflate the block size.
        total += entry.mCount;
        KV_FAIL_COND_V_MSG(total > count, eMetaOp_Fail, "Animation: the value types list more than %d values\n", count);
        blockSize += static_cast<int64_t>(entry.mCount) * entry.mpType->mClassSize;
        entries.AddElement(entry);
    }
    KV_FAIL_COND_V_MSG(dataSize > 0 && !KeyDataFitsStream(dataSize, total, stream.GetBytesLeft()), eMetaOp_Fail,
                       "Animation: %d bytes of key data do not fit in the stream\n", dataSize);
    // The block size is kept in 32 bits, so the 64-bit sum has to fit before it is narrowed.
    KV_FAIL_COND_V_MSG(blockSize > INT32_MAX, eMetaOp_OutOfMemory, "Animation: %lld bytes of values are too many\n",
                       static_cast<long long>(blockSize));
    if (blockSize > 0) {
        mpValueBlock = static_cast<uint8_t*>(EngineHeap::Alloc(static_cast<uint64_t>(blockSize), kAnimationValueAlignment));
        if (mpValueBlock == nullptr)
            return eMetaOp_OutOfMemory;
        // Set before the first value is constructed, so that after a failure halfway DestroyValue
        // still recognises the finished values as part of the block.
        mValueBlockSize = static_cast<int32_t>(blockSize);
    }
    AnimationValueSerializeContext context;
    context.mpStream = &stream;
    if (dataSize > 0) {
        mpValueData = static_cast<uint8_t*>(EngineHeap::Alloc(static_cast<uint64_t>(dataSize), kAnimationValueAlignment));
        if (mpValueData == nullptr)
            return eMetaOp_OutOfMemory;
        // Hands the key data block to the values, which share one context; mUsed is the running
        // offset into it.
        context.mpBase = mpValueData;
        context.mSize = dataSize;
        mValueDataSize = dataSize;
    }
    uint8_t* cursor = mpValueBlock;
    for (int e = 0; e < entries.GetSize(); ++e) {
        const Entry& entry = entries[e];
        for (int i = 0; i < entry.mCount; ++i) {
            // Each value starts its key data on a multiple of 32: an offset of 40 becomes 64, and
            // 64 stays 64. The sum is made in 64 bits because adding 31 near the top of the 32-bit
            // range would overflow.
            context.mUsed = static_cast<int32_t>((static_cast<int64_t>(context.mUsed) + 31) & ~int64_t{31});
            entry.mpType->ConstructObject(cursor);
            auto* value = Animation::AsAnimatedValue(cursor, entry.mpType);
            cursor += entry.mpType->mClassSize;
            // Listed before it is read, so that a failed read leaves the value for ClearValues to
            // destroy. If the list cannot take it, the destructor is called here without delete,
            // since the memory belongs to the block.
            if (mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value)) == nullptr) {
                value->~AnimationValueInterfaceBase();
                return eMetaOp_OutOfMemory;
            }
            const int answer = value->Serialize(context, entry.mParameter);
            // Done before the answer is tested: a value whose read failed stays in the list, and a
            // stored eExternallyOwned bit would keep it from being destroyed.
            value->mFlags &= ~kOwnershipBits;  // a value's own stored flags may not disown it either
            if (answer != eMetaOp_Succeed)
                return answer;
        }
    }
    return eMetaOp_Succeed;
}

// Reads versions below 4, which store no key data size and no parameter per type. Each value is
// created as a separate object, so no value block exists and DestroyValue deletes them singly.
int Animation::ReadOldLayout(MetaStream& stream, int32_t count) {
    int32_t typeCount = 0;
    stream.SerializeInt(&typeCount);
    KV_FAIL_COND_V_MSG(stream.HasReadError() || CountExceedsStream(typeCount, stream.GetBytesLeft(), 8), eMetaOp_Fail,
                       "Animation: %d value types do not fit in the stream\n", typeCount);
    AnimationValueSerializeContext context;
    context.mpStream = &stream;
    int64_t total = 0;
    for (int32_t k = 0; k < typeCount; ++k) {
        Symbol typeName;
        // Version 0 names its types as text, versions 1 to 3 as Symbols; both end up as the Symbol
        // that FindValueType looks up.
        if (mVersion == 0) {
            String text;
            stream.SerializeString(&text);
            typeName = Symbol(text);
        } else {
            stream.SerializeSymbol(&typeName);
        }
        int32_t groupCount = 0;
        stream.SerializeInt(&groupCount);
        // Tested before the lookup, so a stream that ran out is reported as truncated and not as
        // an unknown type.
        KV_FAIL_COND_V_MSG(stream.HasReadError(), eMetaOp_Fail, "Animation: the value types are truncated\n");
        MetaClassDescription* type = FindValueType(typeName, false);
        if (type == nullptr)
            return eMetaOp_Fail;
        total += groupCount;
        // With a block count of 5, groups of 3 and 4 reach 7 and are refused before the second
        // group creates anything. A negative group could lower the total again, so it is refused
        // by itself.
        KV_FAIL_COND_V_MSG(groupCount < 0 || total > count, eMetaOp_Fail,
                           "Animation: the value types list more than %d values\n", count);
        for (int32_t i = 0; i < groupCount; ++i) {
            // A failed creation gives null, which AsAnimatedValue passes on to the check below.
            auto* value = Animation::AsAnimatedValue(type->CreateObject(), type);
            KV_FAIL_COND_V_MSG(value == nullptr, eMetaOp_Fail, "Animation: cannot create a value of '%s'\n",
                               type->mpTypeInfoName);
            if (mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value)) == nullptr) {
                delete value;
                return eMetaOp_OutOfMemory;
            }
            // The old layout has no parameter word, so 0 is passed, and the context carries no key
            // data block.
            const int answer = value->Serialize(context, 0);
            value->mFlags &= ~kOwnershipBits;
            if (answer != eMetaOp_Succeed)
                return answer;
        }
    }
    return eMetaOp_Succeed;
}

// Fills in what is stored after all the value contents. Flags exist from version 3 and names from
// version 2; for older files the values keep what their own read gave them.
int Animation::ReadFlagsAndNames(MetaStream& stream) {
    const int32_t count = mValues.GetSize();
    if (mVersion >= 3) {
        for (int32_t i = 0; i < count; ++i) {
            int32_t flags = 0;
            stream.SerializeInt32(&flags);
            if ((flags & kBehaviourBits) == 0) {
                flags |= eBehaviour1;
                // Marks the stream so that its user can tell older data was met and adapted.
                stream.AddFlags(kStreamOldFormFlag);
            }
            AnimationValueInterfaceBase& value = *mValues[i];
            // Stored bits replace the value's flags, except for the ownership bits, which are
            // masked out of the file's word and kept from the value in memory. Otherwise a file
            // could make DestroyValue skip a value this animation has to destroy.
            value.mFlags = (flags & ~kOwnershipBits) | (value.mFlags & kOwnershipBits);
        }
    }
    if (mVersion >= 2) {
        uint16_t namesOmitted = 0;
        stream.SerializeUInt16(&namesOmitted);
        // Any other number means that no names follow, and the values keep the names they have.
        if (namesOmitted == 0)
            for (int32_t i = 0; i < count; ++i)
                stream.SerializeSymbol(&mValues[i]->mName);
    }
    KV_FAIL_COND_V_MSG(stream.HasReadError(), eMetaOp_Fail, "Animation: the value flags and names are truncated\n");
    return eMetaOp_Succeed;
}

/*
 * Evaluates the curves of a transition map, describes its types to the reflection system and
 * connects them to the animation mixers. The mixers work through a table of plain functions taking
 * a void pointer, which Acting_RegisterTypeOperations installs, so they need no knowledge of
 * TransitionMap itself. Acting_ProvideAnimatedValueTypes separately supplies the handle mixers of
 * this and the related acting types.
 */
#include "acting/TransitionMap.h"

#include "acting/mapping/ActorAgentMapper.h"
#include "acting/style/StyleGuide.h"
#include "acting/style/StyleGuideRef.h"
#include "acting/styleidles/StyleIdleTransitions.h"

#include "animation/mixers/AnimationMixerBase.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"

namespace {

const Symbol kRemapCurveName("transition map");
constexpr int kRemapCurveKind = 2;

// The pointer has to be a TransitionMap, as promised by mpMapType at installation, and not null:
// it is cast and used unchecked.
void ForEachGroup(void* map, TransitionMapGroups::Visitor visit, void* context) {
    for (auto& [group, info] : static_cast<TransitionMap*>(map)->mTransitionRemappers)
        visit(group, info.mRuntimePriority, context);
}

// Works out the curve of every group at the same input and reports it with the group's priority;
// choosing between groups is left to the visitor.
void ForEachGroupRemap(void* map, float input, TransitionMapGroups::RemapVisitor visit, void* context) {
    for (auto& [group, info] : static_cast<TransitionMap*>(map)->mTransitionRemappers)
        visit(group, info.mRuntimePriority, info.mRemapper.Remap(input), context);
}

// The member record is static because the description goes on referring to it after this function
// returns.
void DescribeRemapper(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<TransitionRemapper>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mRemapKeys", KV_META_OFFSET_OF(TransitionRemapper, mRemapKeys),
                GetTypeDescription<KeyframedValue<float>>());
}

void DescribeInfo(MetaClassDescription* desc) {
    using Info = TransitionMap::TransitionMapInfo;
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<Info>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mRemapper", KV_META_OFFSET_OF(Info, mRemapper), GetTypeDescription<TransitionRemapper>());
}

// Only the map of groups is described; the extension set here is the one that marks its resources.
void DescribeMap(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<TransitionMap>::kTable;
    desc->mpExt = "tmap";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mTransitionRemappers", KV_META_OFFSET_OF(TransitionMap, mTransitionRemappers),
                GetTypeDescription<Map<String, TransitionMap::TransitionMapInfo>>());
}

}  // namespace

// A new curve has its ends at (0, 0) and (1, 1), so the ends of the range map to themselves until
// keys are edited.
TransitionRemapper::TransitionRemapper() {
    mRemapKeys.mName = kRemapCurveName;
    mRemapKeys.SetType(kRemapCurveKind);
    mRemapKeys.mMinVal = 0.0f;
    mRemapKeys.mMaxVal = 1.0f;
    mRemapKeys.AddSample(0.0f, 0.0f, eTangentKnot);
    mRemapKeys.AddSample(1.0f, 1.0f, eTangentSmooth);
}

// Copies the curve field by field, unlike the copy constructor, which copies it whole. A field
// added to the curve has to be added here too, or assignment would drop it.
TransitionRemapper& TransitionRemapper::operator=(const TransitionRemapper& other) {
    if (this != &other) {
        mRemapKeys.mName = other.mRemapKeys.mName;
        mRemapKeys.mFlags = other.mRemapKeys.mFlags;
        mRemapKeys.mMinVal = other.mRemapKeys.mMinVal;
        mRemapKeys.mMaxVal = other.mRemapKeys.mMaxVal;
        mRemapKeys.mSamples = other.mRemapKeys.mSamples;
    }
    return *this;
}

// The curve gives a plain and an additive part, and the result is their sum: 0.4 and 0.1 give 0.5.
// The input is passed on without clamping. The cast is needed because ComputeValue is called on a
// non-const curve.
float TransitionRemapper::Remap(float input) const {
    ComputedValue<float> out;
    const float weight = 1.0f;
    const_cast<KeyframedValue<float>&>(mRemapKeys).ComputeValue(&out, nullptr, input, &weight);
    return out.mValue + out.mAdditiveValue;
}

MetaClassDescription* MetaTypeDescriptor<TransitionRemapper>::Get() {
    return MetaBuildDescription<TransitionRemapper>(&DescribeRemapper);
}
MetaClassDescription* MetaTypeDescriptor<TransitionMap::TransitionMapInfo>::Get() {
    return MetaBuildDescription<TransitionMap::TransitionMapInfo>(&DescribeInfo);
}
MetaClassDescription* MetaTypeDescriptor<TransitionMap>::Get() {
    return MetaBuildDescription<TransitionMap>(&DescribeMap);
}

void Acting_RegisterTypeOperations() {
    TransitionMapGroups groups;
    groups.mpMapType = GetTypeDescription<TransitionMap>();
    groups.mpForEachGroup = &ForEachGroup;
    groups.mpForEachGroupRemap = &ForEachGroupRemap;
    InstallTransitionMapGroups(groups);
}

// The mixer templates are instantiated here, where the full acting types are known, and handed
// over by type name.
void Acting_ProvideAnimatedValueTypes() {
    Meta_ProvideHandleMixer("ActorAgentMapper", &RegisterHandleMixer<ActorAgentMapper>);
    Meta_ProvideHandleMixer("StyleGuide", &RegisterHandleMixer<StyleGuide>);
    Meta_ProvideHandleMixer("StyleGuideRef", &RegisterHandleMixer<StyleGuideRef>);
    Meta_ProvideHandleMixer("StyleIdleTransitionsRes", &RegisterHandleMixer<StyleIdleTransitionsRes>);
    Meta_ProvideHandleMixer("TransitionMap", &RegisterHandleMixer<TransitionMap>);
}

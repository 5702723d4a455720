/*
 * Binds an inverse-kinematics module to a skeleton instance, keeps its animation values and writes
 * solver results into them. AddToChoreInst drives the binding: it clears what an earlier play
 * built, takes the new instance, controller and property set, lets the concrete class build its
 * values, and then registers the module. During play, ComputeTarget and StoreResults work on
 * either side of the solve, and each value's weight decides whether its joint affects the pose.
 * Replaced values are kept in a retired list until the module is destroyed.
 */
#include "animation/skeletal/InverseKinematicsBase.h"

#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "containers/ComputedValue.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// The abstract bases: made only as part of a concrete module.
template <class T>
struct InverseKinematicsAbstractLifecycle {
    // Both bases still have pure virtual methods, so no object of them can be created; the
    // construct and copy slots likewise do nothing.
    static void* Create() { return nullptr; }
    static void Delete(void* pObj) { delete static_cast<T*>(pObj); }
    static void Ignore(void*) {}
    static void IgnoreCopy(void*, const void*) {}
    // The destructor is virtual, so calling it through a base destroys the complete module; the
    // memory is left to the caller.
    static void Destroy(void* pObj) { static_cast<T*>(pObj)->~T(); }
    static constexpr MetaLifecycleTable kTable{&Create, &Delete, &Ignore, &IgnoreCopy, &Destroy,
                                               &InverseKinematicsResolveConcrete};
};

// The bases store nothing: a module's stream holds no part of them.
void DescribeInverseKinematicsBase(MetaClassDescription* desc) {
    desc->AddFlags(kMetaClass_NotSerialized);
    desc->mpLifecycle = &InverseKinematicsAbstractLifecycle<InverseKinematicsBase>::kTable;
}

void DescribeInverseKinematicsDerived(MetaClassDescription* desc) {
    desc->AddFlags(kMetaClass_NotSerialized);
    desc->mpLifecycle = &InverseKinematicsAbstractLifecycle<InverseKinematicsDerived>::kTable;
}

}  // namespace

// Replaces a base pointer with the address of the complete object and that object's own
// description. *ppObj must point to an InverseKinematicsBase, as the cast from void* is unchecked.
// For a null object both outputs stay as they were.
void InverseKinematicsResolveConcrete(void** ppObj, MetaClassDescription** ppClassDesc) {
    auto* module = static_cast<InverseKinematicsBase*>(*ppObj);
    if (module == nullptr)
        return;
    *ppClassDesc = module->GetMetaClassDescription();
    *ppObj = dynamic_cast<void*>(module);
}

MetaClassDescription* InverseKinematicsBase::GetMetaClassDescription() const {
    return GetTypeDescription<InverseKinematicsBase>();
}

MetaClassDescription* InverseKinematicsDerived::GetMetaClassDescription() const {
    return GetTypeDescription<InverseKinematicsDerived>();
}

MetaClassDescription* MetaTypeDescriptor<InverseKinematicsBase>::Get() {
    return MetaBuildDescription<InverseKinematicsBase>(&DescribeInverseKinematicsBase);
}

MetaClassDescription* MetaTypeDescriptor<InverseKinematicsDerived>::Get() {
    return MetaBuildDescription<InverseKinematicsDerived>(&DescribeInverseKinematicsDerived);
}

// ---- InverseKinematicsBase ----

InverseKinematicsBase::~InverseKinematicsBase() {
    // Has to precede Release, which clears the controller this call needs. The instance is held
    // weakly, so the step is skipped if it has already gone.
    if (SkeletonInstance* instance = mpSkeletonInstance.Get())
        instance->RemoveIKModules(mpController.Get());
    // Qualified because the derived parts are already destroyed at this point.
    InverseKinematicsBase::Release();
    for (AnimationValueInterfaceBase* value : mRetiredValues)
        delete value;
}

void InverseKinematicsBase::RetireValues() {
    for (int32_t i = 0; i < mAnimation.mValues.GetSize(); ++i) {
        AnimationValueInterfaceBase* value = mAnimation.mValues[i].Get();
        // The slot is emptied before ClearValues runs, so the animation lets go of the value and
        // the retired list becomes its owner.
        mAnimation.mValues[i] = nullptr;
        if (value == nullptr)
            continue;
        if (auto* ik = dynamic_cast<IKAnimatedValue*>(value))
            ik->mWeight = 0.0f;
        mRetiredValues.push_back(value);
    }
    mAnimation.ClearValues();
}

SkeletonInstance* InverseKinematicsBase::GetSkeletonInstance() const {
    return mpSkeletonInstance.Get();
}

// Can be called repeatedly: the property set is tested for null, and the other members are simply
// cleared again. The animation's values stay untouched.
void InverseKinematicsBase::Release() {
    if (mpResourceProperties != nullptr)
        mpResourceProperties->RemoveCallbackFromKeys(this, Symbol());
    mpResourceProperties = nullptr;
    mpSkeletonInstance = nullptr;
    mpController = nullptr;
}

// Goes by the names of the values, so they must be built before the module is registered. Values
// whose joint the instance lacks are skipped, and the flag is only set here, not cleared.
void InverseKinematicsBase::MarkJoints(SkeletonInstance& instance) {
    for (int32_t i = 0; i < mAnimation.mValues.GetSize(); ++i)
        if (AnimationValueInterfaceBase* value = mAnimation.mValues[i].Get())
            if (SklNodeData* record = instance.FindNode(value->mName))
                record->mFlags |= SklNodeData::kDrivenByIK;
}

Vector3 InverseKinematicsBase::ToAnimationSpace(const SklNodeData& record, const Vector3& translation) {
    const Vector3& scale = record.mTranslationScale;
    return record.mTranslationCorrection.Conjugate() *
           Vector3(translation.x / scale.x, translation.y / scale.y, translation.z / scale.z);
}

int InverseKinematicsBase::MetaOperation_AddToChoreInst(void* pObj, MetaClassDescription*, MetaMemberRecord*,
                                                        void* pUserData) {
    auto* context = static_cast<ChoreResourceContext*>(pUserData);
    if (pObj != nullptr && context != nullptr)
        static_cast<InverseKinematicsBase*>(pObj)->AddToChoreInst(*context);
    return eMetaOp_Succeed;
}

int InverseKinematicsBase::AddToChoreInst(ChoreResourceContext& context) {
    // Runs before the checks below, so a chain module loses its old values and solver even when it
    // ends up unattached.
    PrepareForChoreInst();
    Agent* agent = context.mpAgentInst != nullptr ? context.mpAgentInst->GetAgent() : nullptr;
    SkeletonInstance* instance = SkeletonInstance::FindOnAgent(agent);
    if (instance == nullptr || context.mpController == nullptr || context.mpResource == nullptr)
        return eMetaOp_Succeed;  // stays unattached
    // The binding moves here: the instance of an earlier play, still playing, lets go of the
    // module, or it would keep running (and later point at) a module bound elsewhere.
    if (SkeletonInstance* previous = mpSkeletonInstance.Get())
        previous->RemoveIKModule(this);
    // Must come before the assignments, since it clears the same three members. The call is
    // virtual, so InverseKinematics drops its chain items too.
    Release();
    mpSkeletonInstance = instance;
    mpController = context.mpController;
    mpResourceProperties = &context.mpResource->mResourceProperties;
    mpResourceProperties->RemoveCallbackFromKeys(this, Symbol());
    // OnAttach builds the values, so it has to run before the animation is handed to the agent and
    // before the instance registers the module and marks its joints.
    OnAttach(context.mpAgentInst);
    Meta_RunOperation(eMetaOperation_AddToChoreInst, &mAnimation, GetTypeDescription<Animation>(), nullptr, &context);
    instance->AddIKModule(this);
    return eMetaOp_Succeed;
}

// ---- InverseKinematicsDerived ----

InverseKinematicsDerived::~InverseKinematicsDerived() {
    // Drops the current values only; the retired ones stay until the base destructor has taken the
    // module off its instance.
    mAnimation.ClearValues();
    SetChainSolver(nullptr);
}

// Takes ownership of `solver`, which may be null but must not be the solver already held, as that
// one is deleted first.
void InverseKinematicsDerived::SetChainSolver(IKChainSolver* solver) {
    delete mpChainSolver;
    mpChainSolver = solver;
}

// BuildValues only appends, so without this a chain of 3 joints played twice would hold 6 values.
void InverseKinematicsDerived::PrepareForChoreInst() {
    RetireValues();
    SetChainSolver(nullptr);
}

void InverseKinematicsDerived::ComputeTarget() {
    const float time = mpController != nullptr ? mpController->GetTime() : 0.0f;
    // Strictly greater, so a paused controller does not reset the solver: 2.0 followed by 2.0
    // keeps it going, 2.0 followed by 0.5 resets it.
    if (mLastTime > time && mpChainSolver != nullptr)
        mpChainSolver->Reset();  // the controller jumped back or restarted
    mLastTime = time;
}

void InverseKinematicsDerived::StoreResults() {
    SkeletonInstance* instance = mpSkeletonInstance.Get();
    IKSkeleton* skeleton = instance != nullptr ? instance->GetIKSkeleton() : nullptr;
    if (skeleton == nullptr)
        return;
    for (int32_t i = 0; i < mAnimation.mValues.GetSize(); ++i) {
        auto* value = dynamic_cast<IKAnimatedValue*>(mAnimation.mValues[i].Get());
        Transform solved;
        // A joint the solver did not handle keeps its earlier value and weight.
        if (value == nullptr || !skeleton->IsJointSolved(value->mName, solved))
            continue;
        // Only the translation is converted; the rotation is stored as solved.
        if (const SklNodeData* record = instance->FindNode(value->mName))
            solved.mTrans = ToAnimationSpace(*record, solved.mTrans);
        value->mValue = solved;
        value->mWeight = 1.0f;
    }
}

// The solved transforms are kept; the next StoreResults that finds a joint solved raises its
// weight to 1 again.
void InverseKinematicsBase::ResetWeights() {
    for (int32_t i = 0; i < mAnimation.mValues.GetSize(); ++i)
        if (auto* value = dynamic_cast<IKAnimatedValue*>(mAnimation.mValues[i].Get()))
            value->mWeight = 0.0f;
}

// Ends at the top of the hierarchy if that comes first: a joint with two ancestors and a length of
// 5 gets 3 values. An unknown joint or a length of 0 or less adds none.
void InverseKinematicsDerived::BuildValues(const Symbol& target, int32_t length) {
    SkeletonInstance* instance = mpSkeletonInstance.Get();
    if (instance == nullptr)
        return;
    int32_t i = 0;
    for (SklNodeData* record = instance->FindNode(target); record != nullptr && i < length;
         record = record->mpParent, ++i) {
        auto* value = new IKAnimatedValue(this);
        value->SetType(eValueKind_LookAt);
        value->mFlags |= eHomogeneousPose;
        value->mName = record->mNode.GetName();
        mAnimation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value));
    }
}

// ---- IKAnimatedValue ----

MetaClassDescription* IKAnimatedValue::GetValueDescription() const {
    return GetTypeDescription<Transform>();
}

// pOut must point to a ComputedValue<Transform>. The time is ignored, as the result was stored
// beforehand.
void IKAnimatedValue::ComputeValue(void* pOut, PlaybackController*, float, const float* contribution) {
    auto& out = *static_cast<ComputedValue<Transform>*>(pOut);
    const float weight = (contribution != nullptr ? contribution[0] : 1.0f) * mWeight;
    out.mValue = mValue;
    out.mContribution = weight;
    out.mRotationContribution = weight;
    // Uses the value's own weight, not the product. At weight 1 and a contribution of 0.5, the
    // contributions are 0.5 and the mix is 0; at weight 0 they are 0 and the mix is 1.
    out.mAdditiveMix = 1.0f - mWeight;
}

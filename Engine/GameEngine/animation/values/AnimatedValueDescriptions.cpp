/*
 * Builds the runtime type descriptions of the animated values that are not described by header
 * templates, and gives two single values their own stored form. Each Get passes a describer to
 * MetaBuildDescription, and the describer fills in the lifecycle, flags, operations and member
 * records. Those records sit in function statics, so they outlive the call that registers them.
 * The resolve functions later turn a base pointer into the whole object with its own description,
 * and the serialize functions run as operation callbacks on untyped pointers.
 */
#include "animation/values/AnimatedValueDescriptions.h"

namespace {

void DescribeAnimationValueInterfaceBase(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    // The abstract table's Create returns null and its construct entries do nothing, so a value
    // can only be made through a concrete type's description.
    desc->mpLifecycle = &MetaAbstractLifecycle<AnimationValueInterfaceBase>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mName", KV_META_OFFSET_OF(AnimationValueInterfaceBase, mName), GetTypeDescription<Symbol>());
    members.Add(sMembers[1], "mFlags", KV_META_OFFSET_OF(AnimationValueInterfaceBase, mFlags), GetTypeDescription<int>());
}

void DescribeKeyframedValueInterface(MetaClassDescription* desc) {
    desc->AddFlags(kMetaClass_NotSerialized | kMetaClass_SkipStateCrc);
    // The resolver is tied to this root: it casts the untyped pointer to KeyframedValueInterface,
    // so it must not be swapped with ResolveAnimationValue.
    desc->mpLifecycle = &MetaResolvingLifecycle<KeyframedValueInterface, &ResolveKeyframedValue>::kTable;
}

void DescribeScriptEnum(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    // One entry per operation and one record per member; the array sizes must grow with the calls
    // below.
    static MetaOperationEntry sOperations[5];
    desc->AddFlags(kMetaClass_ScriptEnum);
    desc->mpLifecycle = &MetaStandardLifecycle<ScriptEnum>::kTable;
    MetaAddOperation(desc, sOperations[0], eMetaOperation_MakeAnimatedValue, &ScriptEnum::MetaOperation_MakeAnimatedValue);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_MakeComputedValue, &ScriptEnum::MetaOperation_MakeComputedValue);
    MetaAddOperation(desc, sOperations[2], eMetaOperation_AreEqual, &ScriptEnum::MetaOperation_AreEqual);
    MetaAddOperation(desc, sOperations[3], eMetaOperation_ToString, &ScriptEnum::MetaOperation_ToString);
    MetaAddOperation(desc, sOperations[4], eMetaOperation_FromString, &ScriptEnum::MetaOperation_FromString);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mCurValue", KV_META_OFFSET_OF(ScriptEnum, mCurValue), GetTypeDescription<String>());
}

}  // namespace

// The describer's signature carries no value type, so the compiler will not notice if the type
// named here and the describer passed in disagree.
MetaClassDescription* MetaTypeDescriptor<AnimationValueInterfaceBase>::Get() {
    return MetaBuildDescription<AnimationValueInterfaceBase>(&DescribeAnimationValueInterfaceBase);
}

MetaClassDescription* MetaTypeDescriptor<KeyframedValueInterface>::Get() {
    return MetaBuildDescription<KeyframedValueInterface>(&DescribeKeyframedValueInterface);
}

MetaClassDescription* MetaTypeDescriptor<ScriptEnum>::Get() {
    return MetaBuildDescription<ScriptEnum>(&DescribeScriptEnum);
}

// The pointer must really hold an AnimationValueInterfaceBase address. In an object with several
// bases that can differ from the object's start, which is why GetObject supplies the final
// address.
void ResolveAnimationValue(void** ppObj, MetaClassDescription** ppClassDesc) {
    auto* value = static_cast<AnimationValueInterfaceBase*>(*ppObj);
    // Null leaves both the pointer and the description as the caller passed them.
    if (value == nullptr)
        return;
    *ppClassDesc = value->GetDescription();
    *ppObj = value->GetObject();
}

void ResolveKeyframedValue(void** ppObj, MetaClassDescription** ppClassDesc) {
    auto* value = static_cast<KeyframedValueInterface*>(*ppObj);
    if (value == nullptr)
        return;
    *ppClassDesc = value->GetDescription();
    *ppObj = value->GetObject();
}

void AddTangentModeNames(MetaMemberRecord& member, MetaValueName (&names)[5]) {
    // The position is the number paired with the name, so "eTangentKnot" stands for 2; reordering
    // the list would relabel existing keys.
    static const char* const kNames[5] = {"eTangentUnknown", "eTangentStepped", "eTangentKnot", "eTangentSmooth",
                                          "eTangentFlat"};
    for (int32_t value = 0; value < 5; ++value)
        MetaMemberList::AddValueName(member, names[value], kNames[value], value);
}

// ---- Single values ---------------------------------------------------------------------------

Vector3 SingleVector3Value::Unpack(uint32_t word) {
    // The top two bits pick the half-range. Selector 3 has range 0, so such a word decodes to the
    // zero vector.
    static constexpr float kRanges[4] = {1.0f, 1.5f, 2.0f, 0.0f};
    const float range = kRanges[word >> 30];
    auto component = [range](uint32_t quantised) {
        // Maps 0 to -range and 1023 to +range. Zero falls between two steps: with range 1, 511
        // gives about -0.00098 and 512 about +0.00098.
        const float value = static_cast<float>(quantised) * (2.0f * range) / 1023.0f - range;
        // Keeps float rounding from pushing an end value past the range.
        return value < -range ? -range : (value > range ? range : value);
    };
    // Ten bits each, with the first component in the lowest bits.
    return {component(word & 0x3FFu), component((word >> 10) & 0x3FFu), component((word >> 20) & 0x3FFu)};
}

namespace {

// 74 of SingleVector3Value: reading takes the packed word, or the full vector after the word
// 0xFFFFFFFF; writing always writes the full form, so that it reads back. Answers whether the
// stream moved what it was asked to.
int SingleVector3Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& value = *static_cast<SingleVector3Value*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // Preset to the marker, so a write emits it as is, while a read replaces it with the stored
    // word.
    uint32_t word = SingleVector3Value::kUnpacked;
    if (!stream->SerializeUInt32(&word))
        return eMetaOp_Fail;
    if (stream->IsReading() && word != SingleVector3Value::kUnpacked) {
        value.mValue = SingleVector3Value::Unpack(word);
        return eMetaOp_Succeed;
    }
    // Reached by every write, and by a read that found the marker; the nested operation's result
    // is passed on.
    return Meta_RunOperation(eMetaOperation_Serialize, &value.mValue, GetTypeDescription<Vector3>(), nullptr, stream);
}

void DescribeSingleVector3Value(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOperations[1];
    desc->mpLifecycle = &MetaSingleValueLifecycle<SingleVector3Value>::kTable;
    MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &SingleVector3Serialize);
    MetaAddSingleValueBase<SingleVector3Value>(desc, sMembers[0]);
}

// 74 of SingleQuaternionValue: the rotation as one packed word. Answers whether the stream
// moved it.
int SingleQuaternionSerialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& value = *static_cast<SingleQuaternionValue*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // Writing leaves the value normalised, as the packed word holds it: evaluating it after a
    // save and after a load gives the same rotation.
    if (!stream->IsReading())
        value.mValue.Normalize();
    // Also runs when reading, where the result is just a placeholder that the stream overwrites.
    uint32_t word = value.mValue.Compress32();
    // A failed read leaves the rotation as it was; a failed write has already normalised it.
    if (!stream->SerializeUInt32(&word))
        return eMetaOp_Fail;
    if (stream->IsReading())
        value.mValue = Quaternion::Decompress32(word);
    return eMetaOp_Succeed;
}

void DescribeSingleQuaternionValue(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOperations[1];
    desc->mpLifecycle = &MetaSingleValueLifecycle<SingleQuaternionValue>::kTable;
    MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &SingleQuaternionSerialize);
    MetaAddSingleValueBase<SingleQuaternionValue>(desc, sMembers[0]);
}

void DescribeSingleContributionValue(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaSingleValueLifecycle<SingleContributionValue<float>>::kTable;
    // With neither a serialize operation nor a record for the value, the contribution itself is
    // not stored.
    MetaAddSingleValueBase<SingleContributionValue<float>>(desc, sMembers[0]);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<SingleVector3Value>::Get() {
    return MetaBuildDescription<SingleVector3Value>(&DescribeSingleVector3Value);
}

MetaClassDescription* MetaTypeDescriptor<SingleQuaternionValue>::Get() {
    return MetaBuildDescription<SingleQuaternionValue>(&DescribeSingleQuaternionValue);
}

MetaClassDescription* MetaTypeDescriptor<SingleContributionValue<float>>::Get() {
    return MetaBuildDescription<SingleContributionValue<float>>(&DescribeSingleContributionValue);
}

#include "scene/Camera.h"

#include <cstddef>

#include "meta/CoreValueTypes.h"
#include "meta/IntrinsicTypes.h"
#include "meta/PointerTypes.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"

static_assert(offsetof(EnumTonemapType, mVal) == 0, "an enum wrapper's value sits at its start");

namespace {

// One camera member: its name, place and type getter, in the serialised order.
struct CameraMember {
    const char* mpName;
    int64_t mOffset;
    MetaClassDescription* (*mpType)();
};

#define KV_CAMERA_MEMBER(name, type) {#name, KV_META_OFFSET_OF(Camera, name), &GetTypeDescription<type>}

const CameraMember kCameraMembers[] = {
    KV_CAMERA_MEMBER(mpAgent, Ptr<PtrBase>),
    KV_CAMERA_MEMBER(mHFOV, float),
    KV_CAMERA_MEMBER(mHFOVScale, float),
    KV_CAMERA_MEMBER(mNearClip, float),
    KV_CAMERA_MEMBER(mFarClip, float),
    KV_CAMERA_MEMBER(mDOFNear, float),
    KV_CAMERA_MEMBER(mDOFFar, float),
    KV_CAMERA_MEMBER(mDOFNearRamp, float),
    KV_CAMERA_MEMBER(mDOFFarRamp, float),
    KV_CAMERA_MEMBER(mDOFNearMax, float),
    KV_CAMERA_MEMBER(mDOFFarMax, float),
    KV_CAMERA_MEMBER(mDOFDebug, float),
    KV_CAMERA_MEMBER(mDOFCoverageBoost, float),
    KV_CAMERA_MEMBER(mbDOFEnabled, bool),
    KV_CAMERA_MEMBER(mUseHQDOF, bool),
    KV_CAMERA_MEMBER(mFXColorActive, bool),
    KV_CAMERA_MEMBER(mFXColor, Color),
    KV_CAMERA_MEMBER(mFXColorOpacity, float),
    KV_CAMERA_MEMBER(mFXLevelsActive, bool),
    KV_CAMERA_MEMBER(mFXLevelsBlack, float),
    KV_CAMERA_MEMBER(mFXLevelsWhite, float),
    KV_CAMERA_MEMBER(mFXLevelsIntensity, float),
    KV_CAMERA_MEMBER(mFXRadialBlurActive, bool),
    KV_CAMERA_MEMBER(mFXRadialBlurInnerRadius, float),
    KV_CAMERA_MEMBER(mFXRadialBlurOuterRadius, float),
    KV_CAMERA_MEMBER(mFXRadialBlurIntensity, float),
    KV_CAMERA_MEMBER(mFXRadialBlurTint, Color),
    KV_CAMERA_MEMBER(mFXRadialBlurTintIntensity, float),
    KV_CAMERA_MEMBER(mFXRadialBlurScale, float),
};

#undef KV_CAMERA_MEMBER

constexpr int kCameraMemberCount = static_cast<int>(sizeof(kCameraMembers) / sizeof(kCameraMembers[0]));

void DescribeCamera(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[kCameraMemberCount];
    desc->mpLifecycle = &MetaStandardLifecycle<Camera>::kTable;
    MetaMemberList members(desc);
    for (int i = 0; i < kCameraMemberCount; ++i)
        members.Add(sMembers[i], kCameraMembers[i].mpName, kCameraMembers[i].mOffset, kCameraMembers[i].mpType());
}

constexpr const char* kTonemapNames[] = {"eTonemapType_Default", "eTonemapType_Filmic"};
constexpr int32_t kTonemapNumbers[] = {EnumTonemapType::eTonemapType_Default, EnumTonemapType::eTonemapType_Filmic};

void DescribeTonemap(MetaClassDescription* desc) {
    static MetaEnumWrapperRecords sRecords;
    static MetaValueName sValues[2];
    MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<EnumTonemapType>::kTable,
                            offsetof(EnumTonemapType, mVal), MetaBaseClassOffset<EnumTonemapType, EnumBase>(), sValues,
                            kTonemapNames, kTonemapNumbers, 2);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Camera>::Get() {
    return MetaBuildDescription<Camera>(&DescribeCamera);
}
MetaClassDescription* MetaTypeDescriptor<EnumTonemapType>::Get() {
    return MetaBuildDescription<EnumTonemapType>(&DescribeTonemap);
}

void Camera::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* camera = new Camera();
    camera->mpAgent = agent;
    agent->GetNode()->AddObjData(camera, Symbol());
}

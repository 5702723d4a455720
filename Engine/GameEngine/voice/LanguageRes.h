#pragma once
// Localised lines as resources. This file holds their stored forms; lookup, lip sync and
// playback join them here.
//
// Stored layouts, in member order:
//   LanguageRes ("lang")       mResName (Symbol, 0x20), mID (uint32, 0x20), mIDAlias (uint32),
//                              mhAnimation (Handle<Animation>), mhVoiceData (Handle<SoundData>),
//                              mLocalData (DCArray<LanguageResLocal>, 0x20), mLengthOverride
//                              (float, 0x20), mResolvedLocalData (LanguageResLocal, 0x20),
//                              mRecordingStatus (RecordingUtils::EnumRecordingStatus, 0x20),
//                              mFlags (Flags, bit names)
//   LanguageResLocal           mPrefix (String), mText (String), mLocalInfo (LocalizeInfo, 0x20)
//   LocalizeInfo               mFlags (Flags)
//   LanguageResource ("langres") mId (int32), mPrefix, mText (String), mhAnimation, mhVoiceData,
//                              mShared, mAllowSharing, mbNoAnim (bool), mpLipsyncAnimation
//                              (never written), mFlags (Flags, bit names)
//   RecordingUtils::EnumRecordingStatus  the enum wrapper "Not Recorded" 0, "Sent To Studio" 1,
//                              "Recorded" 2, "Delivered" 3
#include <cstdint>

#include "animation/Animation.h"
#include "containers/DCArray.h"
#include "core/base/Flags.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "resource/types/LocalizeInfo.h"
#include "core/text/Symbol.h"
#include "meta/EnumBase.h"
#include "resource/handles/Handle.h"
#include "resource/types/SoundData.h"

struct LanguageResLocal {
    String mPrefix;
    String mText;
    LocalizeInfo mLocalInfo;
    bool operator==(const LanguageResLocal&) const = default;
};

namespace RecordingUtils {

class EnumRecordingStatus : public EnumBase {
public:
    enum : int32_t { eNotRecorded = 0, eSentToStudio = 1, eRecorded = 2, eDelivered = 3 };
    int32_t mVal = eNotRecorded;
};

}  // namespace RecordingUtils

// Bits of the flag words of LanguageRes and LanguageResource.
enum LanguageResFlag : int32_t {
    eLanguageRes_Synthesized = 1,
    eLanguageRes_LipsyncIgnoreText = 2,
    eLanguageRes_HideSubtitles = 4,
    eLanguageRes_IsVoiced = 8,
    eLanguageRes_IsSilent = 16,
    eLanguageRes_NoAnim = 32,  // LanguageRes only
};

class LanguageRes {
public:
    Symbol mResName;
    uint32_t mID = 0;
    uint32_t mIDAlias = 0;
    Handle<Animation> mhAnimation;
    Handle<SoundData> mhVoiceData;
    DCArray<LanguageResLocal> mLocalData;
    float mLengthOverride = 0.0f;
    LanguageResLocal mResolvedLocalData;
    RecordingUtils::EnumRecordingStatus mRecordingStatus;
    Flags mFlags;
};

class LanguageResource {
public:
    int32_t mId = 0;
    String mPrefix;
    String mText;
    Handle<Animation> mhAnimation;
    Handle<SoundData> mhVoiceData;
    bool mShared = false;
    bool mAllowSharing = false;
    bool mbNoAnim = false;
    Ptr<Animation> mpLipsyncAnimation;
    Flags mFlags;
};

KV_META_STRUCT_NAME(LanguageResLocal)
KV_META_CLASS_NAME(RecordingUtils::EnumRecordingStatus)
KV_META_CLASS_NAME(LanguageRes)
KV_META_CLASS_NAME(LanguageResource)
KV_META_DECLARE_TYPE(LanguageResLocal)
KV_META_DECLARE_TYPE(RecordingUtils::EnumRecordingStatus)
KV_META_DECLARE_TYPE(LanguageRes)
KV_META_DECLARE_TYPE(LanguageResource)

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
#include "containers/Map.h"
#include "core/base/Flags.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "resource/types/LocalizeInfo.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/EnumBase.h"
#include "resource/handles/Handle.h"
#include "resource/types/SoundData.h"

class Agent;
struct ChoreResourceContext;
class LocalizationRegistry;

struct LanguageResLocal {
    String mPrefix;
    String mText;
    LocalizeInfo mLocalInfo;
    bool operator==(const LanguageResLocal&) const = default;

    // Empty strings, no language.
    void Clear() { *this = LanguageResLocal(); }
};

// The line numbers of the graph dialog system: project in bits 31-21 (1..2047), language
// database in bits 20-12 (1..511), index within the database in bits 11-0 (1..4095).
struct LanguageResID {
    uint32_t mProject = 0;
    uint32_t mDatabase = 0;
    uint32_t mIndex = 0;

    static constexpr uint32_t Compose(uint32_t project, uint32_t database, uint32_t index) {
        return (project << 21) | ((database & 0x1FFu) << 12) | (index & 0xFFFu);
    }
    static constexpr LanguageResID Split(uint32_t id) { return {id >> 21, (id >> 12) & 0x1FFu, id & 0xFFFu}; }
    // The number of the leading decimal digits of `text` ("2101249.wav" is 2101249, "x12" is
    // 0); 0 as well when they do not fit 32 bits.
    static uint32_t FromLeadingDigits(const char* text);
};

class HandleObjectInfo;
class LanguageResProxy;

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
    // Stored files name the line map by its key's original spelling, "unsigned long"
    // (Map<uint32_t, LanguageRes> is named so); the key itself is 32 bits.
    static constexpr bool kMapKeySpelledLong = true;
    // What a line asks of the services above the voice area; any may be null.
    struct Services {
        // The length in seconds of a line's voice from the dialog sound banks' wave maps, by
        // the voice's name (when not empty) or else by line number; 0 or less when unknown.
        float (*mpDialogWaveLength)(const Symbol& voiceName, uint32_t lineNumber) = nullptr;
        // Reads one trimmed "{...}" block of a line's text as an acting command: true when it
        // is a parameter list, with its "linelength" (0 when absent) in `pOutLength`. Null
        // takes the built-in reader of silent-line blocks ("silent 3.5", "s 3.5").
        bool (*mpReadLineLength)(const String& block, float* pOutLength) = nullptr;
        // Starts the agent's voice-speaker dialog event for the line's chore resource (the
        // context's) as a chore resource; false when the agent has none, and the line then
        // plays its own voice data. Installed by the sound system.
        bool (*mpStartVoiceSpeakerEvent)(Agent& agent, ChoreResourceContext& context) = nullptr;
    };
    static Services& GetServices();

    LanguageRes() = default;
    LanguageRes(const LanguageRes&) = default;
    LanguageRes& operator=(const LanguageRes&) = default;
    // A line still published as a resource takes itself out first.
    ~LanguageRes();

    // The entry that fits `selection` best (the first of the highest MatchScore; with bit 64
    // of mFlags the resolved entry); null when there is none.
    const LanguageResLocal* GetLocalData(const LocalizeInfo& selection) const;
    // The entry tagged exactly `selection`; null when there is none.
    const LanguageResLocal* GetLocalDataExact(const LocalizeInfo& selection) const;
    // The exact entry, or (with `add`, when there is none and bit 64 is clear) a new one
    // tagged `selection`; null otherwise.
    LanguageResLocal* GetOrAddLocalData(const LocalizeInfo& selection, bool add);
    String GetPrefix(const LocalizeInfo& selection, bool exact) const;
    String GetText(const LocalizeInfo& selection, bool exact) const;

    // The lip-sync animation: none with "No Anim", else the stored one, else "<number>.anm"
    // (the alias's number when it names another line).
    Handle<Animation> GetAnimation() const;
    // The voice: the stored one, else "<alias or number>.wav"; with `onlyIfLoadable` a default
    // that cannot be loaded gives the (empty) stored handle.
    Handle<SoundData> GetVoiceData(bool onlyIfLoadable) const;
    Handle<Animation> GetAnimationHandle() const { return mhAnimation; }
    Handle<SoundData> GetVoiceDataHandle() const { return mhVoiceData; }
    // Seconds: a silent line's "linelength", else the voice's length, else the text estimate
    // max("Timed Text Min Seconds", bytes x "Timed Text Seconds Per Letter"); plus the line
    // buffers when asked and "Enable Lipsync Line Buffers" is on.
    float GetLength(const LocalizeInfo& selection, bool withLineBuffers);
    // "Lipsync Line Start Buffer" and "Lipsync Line End Buffer" when both "Enable LipSync 2.0"
    // and "Enable Lipsync Line Buffers" are on, else 0.
    static float GetLineStartBuffer();
    static float GetLineEndBuffer();

    // The publishing record loses its non-purgable mark, is marked for reload and forgets
    // the line; the line forgets the record.
    void Unpublish();
    void SetPublishingRecord(HandleObjectInfo* info) { mPublishing.mpRecord = info; }
    HandleObjectInfo* GetPublishingRecord() const { return mPublishing.mpRecord; }

    // Questions about the line a proxy names, in the language selection of the database
    // that holds it (the dialog area answers them: it keeps the databases).
    static String GetPrefixForID(const LanguageResProxy& proxy, bool followAlias);
    static String GetTextForID(const LanguageResProxy& proxy, bool followAlias);
    static bool GetPrefixAndTextForID(const LanguageResProxy& proxy, String& prefix, String& text, bool followAlias);
    static const Flags& GetFlagsForID(const LanguageResProxy& proxy, bool followAlias);
    static LanguageRes* FindForID(const LanguageResProxy& proxy, bool followAlias);
    static bool IsValidID(const LanguageResProxy& proxy, bool followAlias);
    static bool GetIDAliasForID(const LanguageResProxy& proxy, int32_t& alias, LanguageRes* cached);

    // Bit of mFlags: the record holds one resolved entry (mResolvedLocalData).
    static constexpr int32_t kResolvedEntry = 64;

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

private:
    // Number whose name the default animation and voice take.
    uint32_t DefaultNameNumber(bool aliasOnlyWhenOther) const;
    bool ReadLengthFromText(const LocalizeInfo& selection);

    // The handle-cache record the line is published through; not stored, and a copy of the
    // line is not published.
    struct PublishingLink {
        HandleObjectInfo* mpRecord = nullptr;
        PublishingLink() = default;
        PublishingLink(const PublishingLink&) {}
        PublishingLink& operator=(const PublishingLink&) { return *this; }
    };
    PublishingLink mPublishing;
};

class LanguageResourceEditCopy;

// A line of the classic dialog system's language databases: its number, speaker prefix, text,
// lip-sync animation and voice. The setters normalise what they store, mark the record changed
// and make its length be looked for again.
class LanguageResource {
public:
    // mFlags bits (as LanguageRes's, without "No Anim").
    static constexpr int32_t kSynthesized = 1;
    static constexpr int32_t kLipsyncIgnoreText = 2;
    static constexpr int32_t kHideSubtitles = 4;
    static constexpr int32_t kIsVoiced = 8;
    static constexpr int32_t kIsSilent = 16;
    // CopyMasked's parts.
    static constexpr int32_t kCopyPrefix = 1;
    static constexpr int32_t kCopyText = 2;
    static constexpr int32_t kCopyAnimation = 4;
    static constexpr int32_t kCopyVoiceData = 8;
    static constexpr int32_t kCopyFlags = 16;
    static constexpr int32_t kCopyShared = 32;
    static constexpr int32_t kCopyAllowSharing = 64;

    LanguageResource();
    // Starts empty, then assigns: the edit copy and the lip-sync animation are never shared.
    LanguageResource(const LanguageResource& other);
    LanguageResource& operator=(const LanguageResource& other);
    ~LanguageResource();
    // The stored parts and the name; not the change state, the length fields or run-time data.
    bool operator==(const LanguageResource& other) const;

    void SetId(int32_t id);
    void SetText(const String& text);
    void SetPrefix(const String& prefix);
    void SetAnimation(const Handle<Animation>& animation);
    void SetVoiceData(const Handle<SoundData>& voice);
    void SetFlags(const Flags& flags);
    void SetShared(bool shared);
    void SetAllowSharing(bool allow);
    void SetNoAnim(bool noAnim);
    // True marks changed (and the length to be looked for again); false only clears the mark.
    void SetChanged(bool changed);
    bool IsChanged() const { return (mChangeState & 1) != 0; }
    bool IsLengthScanned() const { return mbLengthScanned; }
    // Copies the parts of `source` that `mask` names (kCopy...) into `destination`.
    static void CopyMasked(const LanguageResource* source, LanguageResource* destination, int32_t mask);

    // The scratch copy an editing tool works on, made when missing (afresh with `fresh`).
    LanguageResourceEditCopy* GetEditCopy(bool fresh);
    void DeleteEditCopy();

    int32_t GetId() const { return mId; }
    const Symbol& GetResourceName() const { return mResName; }
    String GetPrefix() const { return mPrefix; }
    String GetText() const { return mText; }
    bool GetShared() const { return mShared; }
    bool GetAllowSharing() const { return mAllowSharing; }
    // The explicit animation, else "<id>.anm"; none with mbNoAnim.
    Handle<Animation> GetAnimation() const;
    // The explicit voice, else "<id>.wav" when that loads; else the (empty) explicit one.
    Handle<SoundData> GetVoiceData() const;
    // A silent line's "linelength", else the voice's duration, else the timed-text estimate.
    float GetLength();

    // Text with "\r\n" and "\r" as "\n", blanks and line ends trimmed at both ends.
    static String NormaliseText(const String& text);

    int32_t mId = 0;
    String mPrefix;
    String mText;
    Handle<Animation> mhAnimation;
    Handle<SoundData> mhVoiceData;
    bool mShared = false;
    bool mAllowSharing = true;
    bool mbNoAnim = false;
    Ptr<Animation> mpLipsyncAnimation;
    Flags mFlags;

private:
    void Touch();

    Symbol mResName;  // "<mId>.langres"
    int32_t mChangeState = 0;
    int32_t mReserved = 0;
    float mLengthOverride = -1.0f;
    bool mbLengthScanned = false;
    LanguageResourceEditCopy* mpEditCopy = nullptr;
};

// An editing tool's scratch copy of a record: it owns a record of its own.
class LanguageResourceEditCopy {
public:
    LanguageResourceEditCopy();
    LanguageResourceEditCopy(const LanguageResourceEditCopy& other);
    LanguageResourceEditCopy& operator=(const LanguageResourceEditCopy& other);
    ~LanguageResourceEditCopy();

    int32_t mTag = 0;
    LanguageResource* mpRecord = nullptr;
    int32_t mFirstWord = 0;
    int32_t mSecondWord = 0;
};

KV_META_STRUCT_NAME(LanguageResLocal)
KV_META_CLASS_NAME(RecordingUtils::EnumRecordingStatus)
KV_META_CLASS_NAME(LanguageRes)
KV_META_CLASS_NAME(LanguageResource)
KV_META_DECLARE_TYPE(LanguageResLocal)
KV_META_DECLARE_TYPE(RecordingUtils::EnumRecordingStatus)
KV_META_DECLARE_TYPE(LanguageRes)
KV_META_DECLARE_TYPE(LanguageResource)

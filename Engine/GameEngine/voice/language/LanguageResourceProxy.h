#pragma once
// What a classic dialog element holds of its line: the number of a LanguageResource in the
// current LanguageDatabase and a cache of what the database says about it. Readers that ask
// for fresh values refresh the cache, so a switch of the database changes every text shown
// without touching the dialogs. Only the number is stored.
//
// Stored layout: mLangID (int32). After a read the cache is filled from the current database
// (kept when the number is absent).
#include <cstdint>

#include "animation/Animation.h"
#include "core/base/Flags.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/types/SoundData.h"

class LanguageDatabase;
class LanguageResource;
class LanguageResourceEditCopy;

class LanguageResourceProxy {
public:
    // The cache: the record's values as last read (or as an editing tool set them).
    struct ModRes {
        static constexpr int32_t kModNoAnim = 1;
        static constexpr int32_t kModFlags = 2;
        static constexpr int32_t kModAnimation = 4;
        static constexpr int32_t kModVoiceData = 8;

        String mPrefix;
        String mText;
        bool mbShared = false;
        bool mbAllowSharing = false;
        bool mbNoAnim = false;
        Flags mFlags;
        Handle<Animation> mhAnimation;
        Handle<SoundData> mhVoiceData;
        int32_t mModifications = 0;

        void CopyFrom(const LanguageResource& record);
    };

    LanguageResourceProxy() = default;
    // The number and the cache; neither the run-time flags nor the edit copy.
    LanguageResourceProxy(const LanguageResourceProxy& other);
    LanguageResourceProxy& operator=(const LanguageResourceProxy& other);
    ~LanguageResourceProxy();

    const String& GetPrefix(bool refresh);
    const String& GetText(bool refresh);
    bool GetShared();
    bool GetNoAnim();
    Flags GetFlags();
    bool GetAllowSharing();
    Handle<Animation> GetAnimation();
    Handle<SoundData> GetVoiceData();
    // The record in the current database; null without one.
    LanguageResource* GetResource() const;
    bool HasResource() const { return GetResource() != nullptr; }
    // From the current database: a missing number empties the cache, no database keeps it.
    void Refresh();
    // From `database` (else the current one): a missing number keeps the cache.
    void RefreshFrom(const Handle<LanguageDatabase>& database);
    // When the current database holds the number: refresh, then forget the number.
    void Detach();
    bool IsDetached() const { return (mRuntimeFlags & kDetached) != 0; }

    // Cache setters for editing tools.
    void SetPrefix(const String& prefix);
    void SetText(const String& text);
    void SetAnimation(const Handle<Animation>& animation);
    void SetVoiceData(const Handle<SoundData>& voice);
    void SetNoAnim(bool noAnim);
    void SetFlags(const Flags& flags);
    // Writes the modified cache values into `target` through its setters.
    void ApplyModifications(LanguageResource& target) const;
    // Whether the shared record's prefix (ignoring case) or text differs from the cache; the
    // record's values into the outputs given.
    bool GetSharedChange(String* pOutPrefix, String* pOutText) const;
    // "\"PREFIX: text\"" from the cache ("\"text\"" without a prefix).
    String GetDisplayText() const;
    LanguageResourceEditCopy* GetEditCopy(bool fresh);
    void DeleteEditCopy();
    const ModRes& GetCache() const { return mCache; }

    int32_t mLangID = -1;

private:
    static constexpr int32_t kDetached = 2;
    int32_t mRuntimeFlags = 0;
    ModRes mCache;
    LanguageResourceEditCopy* mpEditCopy = nullptr;
};

KV_META_CLASS_NAME(LanguageResourceProxy)
KV_META_DECLARE_TYPE(LanguageResourceProxy)

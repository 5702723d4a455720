#pragma once
// Requests to merge another style guide's palette classes into a guide (StyleGuide::MergeIn):
// MergeInGuideInfo merges every class and takes over the source's guide-level settings;
// MergeInMoodInfo merges only the classes it names (exact names) and nothing else. Tools
// store and pass them; the game never merges.
//
// The rename settings travel with a request and are kept, copied and stored, but the copies
// of palettes and acting resources do not apply them: merged resources keep their chore,
// agent and joint names.
//
// Stored forms (the default member walk): MergeInGuideInfo mhSrcGuide,
// mbRenameChoresAndAgents, mbRenameJoints, mCurrentAgentName, mNewAgentName,
// mRemapInChoreName, mRemapInJointName; MergeInMoodInfo Baseclass_MergeInGuideInfo, then
// mMoodNames.
#include "acting/style/StyleGuide.h"
#include "containers/Map.h"
#include "containers/Set.h"
#include "core/base/WeakPtr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class MergeInGuideInfo {
public:
    MergeInGuideInfo() = default;
    MergeInGuideInfo(const MergeInGuideInfo&) = default;
    MergeInGuideInfo& operator=(const MergeInGuideInfo&) = default;
    virtual ~MergeInGuideInfo() = default;
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetMostDerivedObject() { return this; }

    // Carried with the request; nothing here sets or reads them.
    WeakPtr<WeakPointerID> mpOwner;
    HandleBase mhContext;

    Handle<StyleGuide> mhSrcGuide;
    bool mbRenameChoresAndAgents = false;
    bool mbRenameJoints = false;
    String mCurrentAgentName;
    String mNewAgentName;
    Map<String, String> mRemapInChoreName;
    Map<String, String> mRemapInJointName;
};

class MergeInMoodInfo : public MergeInGuideInfo {
public:
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMostDerivedObject() override { return this; }

    Set<String> mMoodNames;
};

KV_META_CLASS_NAME(MergeInGuideInfo)
KV_META_CLASS_NAME(MergeInMoodInfo)
KV_META_DECLARE_TYPE(MergeInGuideInfo)
KV_META_DECLARE_TYPE(MergeInMoodInfo)

#pragma once
// ChorecorderParameters: the settings of one chore-recording set-up, kept by name in the
// tools' property sets (Map<String,ChorecorderParameters>). The engine only loads, compares
// and saves them; nothing at run time records chores.
//
// Stored layout, in member order: mFlags (Flags, bits named below), mhDialogChore and
// mhCutChore (Handle<Chore>), mNewCutName and mCameraAgentToUse (String), mAgentsToChorecord
// (Set<String,StringCompareCaseInsensitive>), mChorecordingName (String).
#include "animation/chores/Chore.h"
#include "containers/Set.h"
#include "core/base/Flags.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

struct ChorecorderParameters {
    enum Flag : int32_t {
        eSelectAgentsToChorecord = 0x1,
        eCreateNewCut = 0x2,
        eRecordCamera = 0x4,
        eSplitAnimsAtCameraCuts = 0x8,
        eCheckInFiles = 0x10,
        eMakeJiraPolishTask = 0x20,
        eDynamicsOnly = 0x40,
        eAddCameraAnimsToChore = 0x80,
        eAddAnimsToChore = 0x100,
        eSetNewCutAsMaster = 0x200,
        eExtendTimeKeys = 0x400,
    };

    Flags mFlags{eCreateNewCut | eRecordCamera};
    Handle<Chore> mhDialogChore;
    Handle<Chore> mhCutChore;
    String mNewCutName = "Chorecording";
    String mCameraAgentToUse = "cam_cutscene";
    Set<String, StringCompareCaseInsensitive> mAgentsToChorecord;
    String mChorecordingName;
};

KV_META_STRUCT_NAME(ChorecorderParameters)
KV_META_DECLARE_TYPE(ChorecorderParameters)

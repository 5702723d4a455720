#pragma once
// The type descriptions of a dialog's preload data ("preloadpackagertd"), whose data lives
// with the preload machinery (resource/types/PreloadPackageDialog.h). The stored form is the
// default member walk:
//   mDialogResourceVectors: int32 count, per chain mID (block: the Symbol), mVector (block:
//     int32 count, per resource mResourceKey (block: name Symbol, type CRC uint64),
//     mResourceSeenTimes (block: mfEarliest, mfLatest floats, mAdditionalScenes (block)))
//   mStartNodeOffsets: int32 count, per node mID (block), mOffset (block: mStartNodeChain
//     (block), fStartTimeSeconds, mfMinDurationToPreload floats)
// each member in its own block unless marked otherwise. A read puts resource lists that are
// out of mfEarliest order back in order.
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/types/PreloadPackageDialog.h"

KV_META_DECLARE_TYPE(PreloadPackage::StartNodeOffset)
KV_META_DECLARE_TYPE(PreloadPackage::RuntimeDataDialog)
KV_META_DECLARE_TYPE(PreloadPackage::RuntimeDataDialog::DialogResourceInfo)
KV_META_DECLARE_TYPE(PreloadPackage::RuntimeDataDialog::DlgObjIdAndResourceVector)
KV_META_DECLARE_TYPE(PreloadPackage::RuntimeDataDialog::DlgObjIdAndStartNodeOffset)

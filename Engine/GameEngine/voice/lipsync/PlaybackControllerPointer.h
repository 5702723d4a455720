#pragma once
// PlaybackController*: a plain controller pointer as a described type ("PlaybackController*
// __ptr64"): a pointer's size, no flags, members, operations or lifecycle. The second lip-sync
// generation keys its line records by the line's lip-sync controller.
#include "meta/reflection/descriptions/TypeDescription.h"
#include "script/runtime/PlaybackController.h"

KV_META_DECLARE_TYPE(PlaybackController*)

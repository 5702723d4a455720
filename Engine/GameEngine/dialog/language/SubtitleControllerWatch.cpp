/*
 * Adds and removes the stop callback that ties a subtitle to its line's controller.
 */
#include "dialog/language/Subtitle.h"

#include "core/callbacks/MethodImpl.h"
#include "script/runtime/PlaybackController.h"

namespace {

using SubtitleStopCallback = MethodOptimizedImpl<Subtitle, void (*)(PlaybackController*)>;

}  // namespace

void Subtitle::WatchControllerStop(PlaybackController& controller) {
    controller.mStopCallbacks.AddCallback(new SubtitleStopCallback(this, &Subtitle::OnControllerStopped));
}

// Removal passes a stack-built probe, since no pointer to the added callback is kept; both must
// name the same object and method.
void Subtitle::UnwatchControllerStop(PlaybackController& controller) {
    SubtitleStopCallback probe(this, &Subtitle::OnControllerStopped);
    controller.mStopCallbacks.RemoveCallback(&probe);
}

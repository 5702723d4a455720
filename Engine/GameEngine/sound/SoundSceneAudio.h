#pragma once
// The sound area's side of the scenes' sound settings: the listener and reverb modules that the
// scenes' fallbacks read, the sound-bank registry their event-bank keys fill, and the key
// callbacks of the scene keys whose values are sound resources, and the descriptions of the
// scenes' bank lists, built at start-up with the engine's own types. The program calls this once,
// before the engine starts.
void SoundSceneAudio_Register();

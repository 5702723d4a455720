#pragma once
// The post-effect objects' lifetime and the frame's post-effect work.
//
// The set is made at engine start ("PostEffects::Create") and holds the list of post effects
// run while the current frame was built; "PostEffects::EndFrame" hands that list over as the
// last frame's work and starts a new one. The target object is made with the renderer
// ("PostEffects::CreateTargets"): it installs the level handler that rebuilds the pass graph
// and the render-target table whenever the technique level changes, and builds both for the
// first level. Main thread only.
#include <cstdint>

namespace PostEffects {

constexpr int32_t kMaxFrameWork = 256;

// Each is made once; a second call does nothing.
void Create();
void Destroy();
bool Exists();
void CreateTargets();
void DestroyTargets();
bool TargetsExist();

// Notes that post effect `index` was added to the frame being built. False without the set
// or when the frame's list is full.
bool RecordFrameWork(int32_t index);
// The post effects of the frame being built, and of the last frame handed over.
int32_t GetFrameWorkCount();
int32_t GetLastFrameWorkCount();
int32_t GetLastFrameWork(int32_t i);
// Whether the last frame handed over was drawn.
bool LastFrameRendered();
// End of an engine frame: the frame's list becomes the last frame's, and a new list starts.
void EndFrame(bool rendered);

// What the renderer installs as the technique-level handler: rebuilds the graph for `level`.
void OnTechniqueLevelChanged(int32_t level);

}  // namespace PostEffects

#pragma once
// What the scene asks of the render objects in its render object list: to take note of the
// kinds of change in a mask (the renderer's objects derive from it).
#include <cstdint>

class RenderObjectInterface {
public:
    virtual ~RenderObjectInterface() = default;
    // `mode` 2: a scene-wide change pushed by the scene.
    virtual void SetRenderDirty(uint32_t mask, int32_t mode) = 0;
};

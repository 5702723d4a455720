#pragma once
// A vertex state: the vertex streams and index buffer a draw reads. The effect cache makes
// input layouts per vertex state; when a state's buffers are made again, or the state goes,
// those layouts are dropped through the remover the effect cache installs.
#include "render/core/K3GFXResource.h"

class K3GFXVertexState : public K3GFXResource {
public:
    using InputLayoutRemover = void (*)(K3GFXVertexState* state);

    K3GFXVertexState() = default;
    ~K3GFXVertexState() override { RemoveInputLayouts(); }

    // Installs what drops a state's input layouts (null: none are made).
    static void SetInputLayoutRemover(InputLayoutRemover remover);
    // Drops the input layouts made for this state.
    void RemoveInputLayouts();
};

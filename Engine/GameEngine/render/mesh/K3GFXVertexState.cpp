#include "render/mesh/K3GFXVertexState.h"

#include <atomic>

namespace {
std::atomic<K3GFXVertexState::InputLayoutRemover> sRemover{nullptr};
}

void K3GFXVertexState::SetInputLayoutRemover(InputLayoutRemover remover) {
    sRemover.store(remover);
}

void K3GFXVertexState::RemoveInputLayouts() {
    if (InputLayoutRemover remover = sRemover.load())
        remover(this);
}

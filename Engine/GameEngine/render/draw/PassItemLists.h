#pragma once
// The two item lists of one render pass, and their execution: compute items first, then draw
// items, each list sorted by key (equal keys in no fixed order). Items are linked newest first
// on the frame heap; execution leaves the lists as they are.
#include <cstdint>

struct K3ComputeInst;
struct K3RenderInst;

// What issues one item: binding its program, parameters and vertex state, then drawing or
// dispatching (the effect code's part).
class PassExecutionContext {
public:
    virtual ~PassExecutionContext() = default;
    virtual void Draw(const K3RenderInst& item) = 0;
    virtual void Dispatch(const K3ComputeInst& item) = 0;
};

struct PassItemLists {
    K3RenderInst* mpDrawItems = nullptr;
    K3ComputeInst* mpComputeItems = nullptr;
    int32_t mDrawItemCount = 0;
    int32_t mComputeItemCount = 0;
};

void PushDrawItem(PassItemLists* lists, K3RenderInst* item);
void PushComputeItem(PassItemLists* lists, K3ComputeInst* item);
// Dispatches the compute items, then draws the draw items whose primitive type is not 0,
// each list in ascending key order. The item pointers are sorted in the thread's scratch
// block; a list too long for it is sorted in a heap block instead (with a console line).
void ExecutePassItems(const PassItemLists& lists, PassExecutionContext& context);

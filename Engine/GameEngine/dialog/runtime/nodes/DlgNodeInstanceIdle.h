#pragma once
// Sets the idle of one slot of the run's idle group (keyed "DlgContext" + the run id, made on
// demand) and completes in the same update; the transition's style and time come from the
// node when it overrides them, else the slot's defaults (style 1, time -1). The idles last
// until the run ends, which stops its group. Mode 2 changes nothing, mode 3 only counts.
#include "dialog/runtime/execution/DlgNodeInstance.h"

class DlgNodeInstanceIdle : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override { visitor->Visit(Ptr<DlgNodeInstanceIdle>(this)); }
    int32_t Update() override;

private:
    void SetIdle();
};

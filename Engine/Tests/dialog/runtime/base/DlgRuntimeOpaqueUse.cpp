// Uses counted dialog runtime objects through Ptr where their classes are only declared, as
// headers that name them without including them do.
#include "core/base/Ptr.h"
#include "dialog/runtime/base/DlgRuntimeRefCounts.h"

namespace dlg_runtime_opaque_use {

Ptr<DlgContext> KeepContext(DlgContext* context) { return Ptr<DlgContext>(context); }
Ptr<DlgInstance> KeepInstance(DlgInstance* instance) { return Ptr<DlgInstance>(instance); }
Ptr<DlgNodeInstance> KeepNodeInstance(DlgNodeInstance* instance) { return Ptr<DlgNodeInstance>(instance); }

}  // namespace dlg_runtime_opaque_use

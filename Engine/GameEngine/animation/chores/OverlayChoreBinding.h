#pragma once
// The chore binding of overlays: how an overlay's chore animates its draw objects. The
// renderer's overlay instances know chores only through the hook K3OverlayInstance::
// SetChoreBinding; the animation area installs it at start-up (Animation_ProvideStartupRows).
//
// An object is bound from the chore agent named like the object: that agent's own resource
// (the resource named like the agent), whose control animation holds the values keyed
// "Overlay - Position" ... "Overlay - Visible" with the slot's value type. An object without
// such an agent, resource or value keeps its own property. The chore stays locked while the
// instance is acquired, so the bound values live as long as the slots that hold them.

// Installs the binding into K3OverlayInstance.
void Chore_InstallOverlayBinding();

#pragma once
// Stepping through one graph dialog by its links, for tools that walk a dialog the way it reads:
// the node before a node (the one its mPrev names, or, for the first node of a child's chain,
// the node that owns the child) and the node after it. Nodes are not counted: the answers are
// plain pointers into the dialogs, valid while those dialogs live.
class Dlg;
class DlgNode;

// The node before `node` in `dialog`, into `pOutNode`; false (and `pOutNode` untouched) when
// there is none, when either is missing or when `node` has no identity.
bool DlgGetPrevNode(const Dlg* dialog, const DlgNode* node, DlgNode*& pOutNode);
// The node after `node`: a choices node continues with its first post-choice chain, a jump node
// with its target (in another dialog only with `crossDialogs`); every other node, and those two
// when they lead nowhere, with the node its mNext names in `dialog`. Null when there is none.
DlgNode* DlgGetNextNode(Dlg* dialog, const DlgNode* node, bool crossDialogs);

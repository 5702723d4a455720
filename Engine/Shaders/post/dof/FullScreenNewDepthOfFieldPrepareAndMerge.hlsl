// "FX_NewDepthOfFieldPrepareAndMerge": the prepare pass with the alpha meshes' linear depth
// (post input 1) merged in, the nearer of the two depths deciding.
#define DOF_PREPARE_MERGE
#include "post/dof/FullScreenNewDepthOfFieldPrepare.hlsl"

// The mesh scheme kind.
#include "tolix/mesh.h"

#include "tolix/variable.h"

int txMesh_c::IsNodeVar(TXVar_c* variable) {
    return variable != nullptr && variable->GetElementID() == GetNodeElementID() ? 1 : 0;
}

// The scheme's max/min calls, handed to the store it owns.
#include "maxmin/maxmin_store.h"
#include "tolix/index_markers.h"
#include "tolix/scheme.h"

void TXScheme::ForgetFoldedStatics() {
    maxMins->ForgetFoldedStatics();
}

// Returns 1 on success and -1 on failure. A failed store call leaves maxMinMode at its previous
// value, since the assignment comes last.
int TXScheme::ConfigureMaxMins(int mode) {
    // All three conditions must hold: mode 4 with totalFrames at 0, for example, just stores the
    // mode and returns 1.
    if (totalFrames > 0 && maxMinFileID < 0 && mode == 4) {
        if (maxMins->MakeFile(0) == -1 || maxMins->MakeRecords(TXAllVariables, 0) == -1)
            return -1;
    }
    maxMinMode = static_cast<short>(mode);
    return 1;
}

int TXScheme::CreateMaxMinFile() {
    return maxMins->MakeFile(0);
}

int TXScheme::CreateOldStyleMaxMinFile() {
    return maxMins->MakeFile(1);
}

// A null name selects all variables, while a name that yields a negative id returns -1 before
// MakeRecords is called.
int TXScheme::CreateMaxMinRecord(const char* varName) {
    if (varName == nullptr)
        return maxMins->MakeRecords(TXAllVariables, 0);
    const int id = GetVarID(varName, ~0u);
    return id < 0 ? -1 : maxMins->MakeRecords(id, 0);
}

int TXScheme::CreateMaxMinRecord(int varId, int force) {
    return maxMins->MakeRecords(varId, force);
}

int TXScheme::CreateOldStyleMaxMinRecord(int varId, int force) {
    return maxMins->MakeOlderRecords(varId, force);
}

int TXScheme::DoMaxMins(int32_t first, int32_t last) {
    return maxMins->FoldFrames(first, last, 0);
}

// Differs from DoMaxMins only in the final argument, 1 instead of 0.
int TXScheme::DoOldMaxMins(int32_t first, int32_t last) {
    return maxMins->FoldFrames(first, last, 1);
}

int TXScheme::Create_N_DoMaxMins() {
    // Order matters: a -1 from MakeFile skips MakeRecords, and either failure skips the fold.
    if (maxMins->MakeFile(0) == -1 || maxMins->MakeRecords(TXAllVariables, 0) == -1)
        return -1;
    return maxMins->FoldFrames(0, TXLastIndex, 0);
}

int TXScheme::CreateMaxMinFileUsingOldOne() {
    return maxMins->RebuildFromOldFile();
}

int TXScheme::DoRuntimeMaxMins(int32_t first, int32_t last) {
    return maxMins->FoldRuntimeFrames(first, last);
}

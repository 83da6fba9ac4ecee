/*
 * Fills the shared services table with the function that makes a TolixDataFile and with the three
 * Derived functions, so that code calling through the table need not name that type.
 */
#include "server/tolix_data_file.h"

#include "server/data_model_services.h"
#include "server/derived_jobs.h"

// ---- Installation ----------------------------------------------------------------------------

namespace {
DataFile* MakeTolixDataFile(int32_t frontEndId, const char* path) {
    return new (ML_HERE) TolixDataFile(frontEndId, path);
}
} // namespace

void InstallTolixAdapters() {
    DataModelServices& services = ModelServices();
    services.makeTolixDataFile = MakeTolixDataFile;
    services.addPendingScalar = DerivedAddPendingScalar;
    services.addPendingVector = DerivedAddPendingVector;
    services.runPending = DerivedRunPending;
}

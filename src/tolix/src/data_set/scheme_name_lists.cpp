// The name lists of a scheme's header entry, kept in the header by data files
// of format version 5 and below.
#include <netcdf.h>

#include <string>

#include "data_set/header_io.h"
#include "errors/checked_index.h"
#include "tolix/data_set.h"
#include "tolix/netcdf_io.h"
#include "tolix/suppress_options.h"

// Writes up to seven name lists, then their counts as attributes of the scheme's entry variable. A
// failed list does not stop the others: it is reported, the result becomes -1, and the work goes
// on. The two returns before the lists leave the header untouched.
int TXDataSet::WriteSchemeVariableLists(int schemeNumber, int nGlobals, const char* globals,
                                        int nClocks, const char* clocks, int nPntAtts,
                                        const char* pntAtts, int nGenerics, const char* generics,
                                        int nSubstances, const char* substances, int nVectors,
                                        const char* vectors, int nScalars, const char* scalars) {
    // A failure of netCDF returns here, whatever the caller set.
    ncopts &= ~NC_FATAL;
    if (schemeNumber < 0 || schemeNumber >= static_cast<int>(schemeTable.size()) ||
        schemeTable[static_cast<size_t>(schemeNumber)] == nullptr)
        return TX_FAIL(TXGeneralError, "Scheme %d Invalid : %s", schemeNumber,
                       txBadEntryText().c_str());
    const TXSchemeInfo_c& record = *schemeTable[static_cast<size_t>(schemeNumber)];
    if (record.entryName.empty())
        return TX_FAIL(TXGeneralError, "Scheme %d has invalid internal data", schemeNumber);

    int result = 1;
    // Each list goes to a variable named after the scheme's entry plus a suffix; an entry "S1" has
    // its vectors in "S1--VectorList".
    const auto writeList = [&](const char* suffix, int count, const char* names) {
        if (count < 0)
            count = 0;
        const int varId = TXVariableID(headerID, (record.entryName + suffix).c_str());
        const long start[2] = {0, 0};
        // The names must form one block of fixed-width rows, without pointers. With a
        // maxNameLength of 128, the third name starts at character 256.
        const long extent[2] = {count, maxNameLength};
        // The variable must exist even when the count is zero, whereas names may be null in that
        // case.
        if (varId == -1 || (count > 0 && names == nullptr) ||
            (count > 0 && TXWriteVariable(headerID, varId, start, extent, names) == -1)) {
            TX_FAIL(TXGeneralError, "Write Failed");
            result = -1;
        }
    };
    if (nGlobals > 0)
        writeList("--GlobalList", nGlobals, globals);
    if (nClocks > 0)
        writeList("--ClockList", nClocks, clocks);
    if (nPntAtts > 0)
        writeList("--PntAttList", nPntAtts, pntAtts);
    if (nGenerics > 0)
        writeList("--GenericList", nGenerics, generics);
    if (nSubstances > 0)
        writeList("--SubstanceList", nSubstances, substances);
    // Unlike the five lists above, vectors and scalars are looked up even when empty, so a missing
    // variable for either is an error.
    writeList("--VectorList", nVectors, vectors);
    writeList("--ScalarList", nScalars, scalars);

    // This test comes after the lists, so a failure here can leave them written without their
    // counts.
    if (record.entryID < 0)
        return TX_FAIL(TXGeneralError, "Scheme %d has invalid internal data", schemeNumber);
    {
        SuppressOptions_c guard(&ncopts, &ncerr);
        const struct {
            const char* attribute;
            int count;
        } counts[] = {{"NumberofVectors", nVectors},      {"NumberofScalars", nScalars},
                      {"NumberofGlobals", nGlobals},      {"NumberofClocks", nClocks},
                      {"NumberofPntAtts", nPntAtts},      {"NumberofGenerics", nGenerics},
                      {"NumberofSubstances", nSubstances}};
        // The error code is cleared so that a nonzero value after the loop stems from these
        // attributes and not from an earlier netCDF call.
        ncerr = 0;
        bool failed = false;
        for (const auto& c : counts) {
            // NC_SHORT holds 16 bits, so a count is kept as given only up to 32767.
            const short value = static_cast<short>(c.count);
            if (TXWriteAttribute(headerID, record.entryID, c.attribute, NC_SHORT, 1, &value) == -1)
                failed = true;
        }
        if (failed || ncerr != 0) {
            TX_FAIL(TXGeneralError, "Write Failed");
            result = -1;
        }
    }
    // The flush also runs after a failed write, so the parts that succeeded are passed on.
    TXFileFlush(headerID);
    return result;
}

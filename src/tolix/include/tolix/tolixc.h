/* Flat C interface of the TOLIX data library.
 *
 * Every function here has C linkage, so that C programs, Fortran wrappers and
 * scripting languages that load the shared library can call it.  Integers that
 * the interface exchanges are 32-bit.
 */
#ifndef TOLIX_TOLIXC_H
#define TOLIX_TOLIXC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Latest error text of the process: "%s - %s" of an error code's text and the
 * message, at most 80 characters; null until the library first needs it. */
extern char* TXGlobalErrorString;

/* Start-up of the flat interface: empties the handle tables on the first call
 * and makes the error text; 1, or -1 when the error text cannot be had. */
int InitializeTolix(void);

/* The error text; "No Error Reported" when it is empty. */
char* mGetError(void);

/* mode 1: every recorded error is also traced to the debug log and netCDF
 * prints its own messages; any other mode: neither.  Returns netCDF's new
 * option flags. */
int mSetErr(int mode);

/* Lowest free data-set (scheme) identifier, or -1 when 100 are open. */
int GetNewDataSetID(void);
int GetNewSchemeID(void);

/* 0 for an identifier of an open data set (scheme); 1, with "DataSet ID %d is
 * invalid." ("Scheme ID %d is invalid.") in the error text, otherwise. */
int IsDataSetIDBad(int id);
int IsSchemeIDBad(int id);

/* 1 when the identifier holds a valid data set (scheme), else 0. */
int mIsDataSetIDValid(int id);
int mIsSchemeIDValid(int id);

/* Validity of a scheme: 1, or -1 (also for an identifier that holds none). */
int mIsValid(int schemeId);

/* Format version of a Tolix netCDF file given by its path, without opening it
 * as a data set: -2 when the file cannot be opened, -3 when it carries no
 * version attribute. */
int TXCheckVersion(const char* path);

/* Format version of an open netCDF file.  *isHeader (may be NULL) becomes 1 for
 * a data set's header file, 0 for a scheme file; *rawVersion (may be NULL)
 * receives the stored value.  Versions above 100 come back reduced modulo 100. */
int TXVerCheck(int ncid, int* isHeader, int* rawVersion);

/* Records a compression setting; always 1. */
int SetCompression(int setting);

#ifdef __cplusplus
}
#endif

#endif /* TOLIX_TOLIXC_H */

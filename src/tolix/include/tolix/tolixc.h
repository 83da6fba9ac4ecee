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

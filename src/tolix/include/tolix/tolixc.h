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

/* Text data-file readers through file identifiers.
 *
 * A file identifier is a slot of a process-wide table of readers, separate
 * from the data-set and scheme identifiers; the lowest free slot is reused and
 * at most 1000 readers are open at once.  Every function below checks its
 * identifier: an identifier that holds no reader writes "File ID %d is
 * invalid." into the error text and gives -1 (null for the texts, 0 for
 * IsFileIDValid, 1 for fCleanupFile).  The readers report their own failures
 * by -1 and messages on the standard output, without touching the error text.
 * Positions are byte offsets from the start of the file; lines and values
 * count from 0.  The value types are netCDF's: 1 byte, 2 text, 3 short,
 * 4 32-bit integer, 5 float, 6 double. */

/* Longest tag and file name that a reader takes, in characters. */
#define TX_FILE_TAG_MAX 9
#define TX_FILE_NAME_MAX 255
/* Longest value a reader reads, in characters: a text value needs a
 * destination of TX_FILE_VALUE_MAX + 1 bytes. */
#define TX_FILE_VALUE_MAX 255

/* Makes the error text when there is none; 1, or -1 when it cannot be had. */
int InitializeFiles(void);

/* Lowest free file identifier, or -1 when 1000 readers are open. */
int GetNewFileID(void);

/* 1 when the identifier holds a reader; 0, with its message, otherwise. */
int IsFileIDValid(int id);

/* Opens a text file for reading under a new identifier.  A file that cannot
 * be opened still gets its identifier (fIs_Valid then answers 0).  -1 when
 * 1000 readers are open, or, with a message in the error text, when the tag
 * is longer than TX_FILE_TAG_MAX or the name longer than TX_FILE_NAME_MAX
 * characters. */
int fOpenAsciiFile(const char* tag, const char* name);

/* Re-checks the reader's file without reopening it: 0, or -1 when it is not
 * open and readable. */
int fOpenFile(int id);
/* Closes the reader's file but keeps the identifier; 0. */
int fCloseFile(int id);
/* Closes and releases the reader and frees its identifier; always 1. */
int fCleanupFile(int id);
/* 1 when the reader's file is open and usable, else 0. */
int fIs_Valid(int id);

/* The reader's file name and tag, owned by the reader. */
const char* fGetFileName(int id);
const char* fGetTag(int id);

/* Adds a byte to the bytes that separate values (blank and comma at first);
 * 1. */
int fAddSeperator(int id, int byte);

/* Navigation; each gives the position reached, or -1. */
int32_t fGoToLine(int id, int32_t line);
/* With stopAtLineEnd non-zero the value must lie on the current line. */
int32_t fGoToVal(int id, int32_t value, int stopAtLineEnd);
int32_t fGoToByte(int id, int32_t position);

/* Reads the next value and stores it as a value of the type at destination;
 * 1, or -1 at the end of the file. */
int fReadValue(int id, int type, void* destination);

/* The position just after the next value equal to text, or -1 when there is
 * none (no message); a text longer than TX_FILE_VALUE_MAX characters is
 * refused with a message in the error text. */
int32_t fScanToString(int id, const char* text);
/* The position just after the next such byte, or -1. */
int32_t fScanToChar(int id, int byte, int stopAtLineEnd);
/* The size of the file, the reader then standing at its end. */
int32_t fSkipToEnd(int id);
int32_t fGetPosition(int id);
/* The start of the nearest earlier word equal to text, the reader then
 * standing just after it; -1 when there is none.  A text longer than
 * TX_FILE_VALUE_MAX + 1 characters is refused with a message in the error
 * text. */
int32_t fBackUpToWord(int id, const char* text);
/* Backs over count words; 1, or -1 when the start of the file comes first. */
int fBackupWord(int id, int count);

#ifdef __cplusplus
}
#endif

#endif /* TOLIX_TOLIXC_H */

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

/* Validity of a scheme: 1, or -1 (also, with the identifier's message, for an
 * identifier that holds none). */
int mIsValid(int schemeId);

/* Data sets and data files.
 *
 * A data set is one Tolix data file with its header file.  The functions
 * whose names speak of data files are the same functions under the newer
 * vocabulary; there a data file's schemes are called its datasets.  Every
 * function below but the create and open functions first checks its data-set
 * identifier: a bad one gives -1 (null for a text, -1.0 for a size or date)
 * with "DataSet ID %d is invalid." in the error text.  The create and open
 * functions set their identifier output to -1 first and store the new
 * identifier there on success; a null identifier output gives -1 with a
 * message.  Texts returned belong to the data set and stay valid until its
 * next change.  Paths and schemes are counted from 0. */

/* New header file with the default limits (32 schemes, 16 paths, 100
 * variables, 30 vectors, paths of 128 and names of 64 characters), created
 * now.  mode 0 refuses to replace an existing file. */
int mCreateDataSet(const char* name, const char* organization, int mode, int* dataSetId);
int mCreateDataFile(const char* name, const char* organization, int mode, int* dataSetId);
/* The same with the caller's creation date (null or "now..." for now) and
 * limits. */
int mCreateDataSetCust(const char* name, const char* date, const char* organization,
                       int maxSchemes, int maxPaths, int maxVariables, int maxVectors,
                       int maxPathName, int maxNameLength, int mode, int* dataSetId);
int mCreateDataFileCust(const char* name, const char* date, const char* organization,
                        int maxSchemes, int maxPaths, int maxVariables, int maxVectors,
                        int maxPathName, int maxNameLength, int mode, int* dataSetId);
/* Opens an existing data file: mode 0 reads, 1 reads and writes. */
int mOpenDataSet(const char* name, int mode, int* dataSetId);
int mOpenTolix(const char* name, int mode, int* dataSetId);
int mOpenDataFile(const char* name, int mode, int* dataSetId);
/* Closes the data set; the schemes it opened are closed with it and their
 * identifiers freed.  1. */
int mCloseDataSet(int dataSetId);
int mCloseDataFile(int dataSetId);

/* Header properties. */
int mChangeDSDate(int dataSetId, const char* date);
int mChangeDFDate(int dataSetId, const char* date);
int mChangeDSOrg(int dataSetId, const char* organization);
int mChangeDFCreator(int dataSetId, const char* creator);
int mChangeDFTitle(int dataSetId, const char* title);
/* append 1 adds the text to the description after a blank. */
int mSetDSDescript(int dataSetId, const char* text, int append);
int mSetDFDescript(int dataSetId, const char* text, int append);
const char* mGetDSDescript(int dataSetId);
const char* mGetDFDescript(int dataSetId);
const char* mGetDSName(int dataSetId);
const char* mGetDFTitle(int dataSetId);
const char* mGetDSCreateDate(int dataSetId);
/* The creation date in seconds since 1970 GMT. */
double mGetDFCreateDate(int dataSetId);
const char* mGetDSOrgName(int dataSetId);
const char* mGetDFCreator(int dataSetId);
/* 1 when a model is writing into one of the open schemes, else 0; the three
 * outputs may be null and are not written. */
int mGetModelsRunning(int dataSetId, short* first, short* second, short* third);
/* Switches the data set's files between long (1) and 8.3 (0) names. */
int mChangeFileNameFormat(int dataSetId, int longNames);
/* 1 for long file names, 0 for 8.3 names. */
int mIsLongFileName(int dataSetId);
int mSync(int dataSetId);
/* Moving a data file is not supported: -1. */
int mMoveDataSet(int dataSetId, const char* from, const char* to);

/* Paths of a data set, with their space budgets in KB. */
int mAddPath(int dataSetId, const char* path);
int mChangePath(int dataSetId, const char* oldPath, const char* newPath);
int mChangePathI(int dataSetId, int pathIndex, const char* newPath);
const char* mGetPath(int dataSetId, int pathIndex);
/* Stores the number of paths in *count; 1. */
int mGetNumPaths(int dataSetId, int* count);
int mSetMaxPathSize(int dataSetId, int pathIndex, float sizeKB);
float mGetMaxPathSize(int dataSetId, int pathIndex);
float mGetPathSizeUsed(int dataSetId, int pathIndex);

/* Scheme catalogue: counts, and the kind text ("Gridded", "Discrete",
 * "Particle", "Mesh", "TIN") or name of a scheme by its index among all
 * schemes or among the schemes of one kind. */
int mGetNumSchemes(int dataSetId);
int mGetNumDatasets(int dataSetId);
int mGetNumGrids(int dataSetId);
int mGetNumDiscs(int dataSetId);
int mGetNumParts(int dataSetId);
const char* mGetSchemeType(int dataSetId, int schemeIndex);
const char* mGetDatasetType(int dataSetId, int schemeIndex);
const char* mGetSchemeName(int dataSetId, int schemeIndex);
const char* mGetDatasetTitle(int dataSetId, int schemeIndex);
const char* mGetGridName(int dataSetId, int gridIndex);
const char* mGetPartName(int dataSetId, int particleIndex);
const char* mGetDiscName(int dataSetId, int discreteIndex);
int mRemoveScheme(int dataSetId, const char* schemeName);
int mRemoveDataset(int dataSetId, const char* schemeName);
int mChangeSchemeName(int dataSetId, const char* oldName, const char* newName);
int mChangeDatasetName(int dataSetId, const char* oldName, const char* newName);

/* New schemes of a data set, in define mode, under a new scheme identifier.
 * path names the scheme's file (a folder is entered as a path of the data
 * set); null picks a name from the data file's.  A bad data-set identifier
 * leaves *schemeId as it was. */
int mCreateGrid2(int dataSetId, const char* name, const char* path, const char* dataClass,
                 int32_t nx, int32_t ny, int32_t nz, const char* source, const char* model,
                 int* schemeId);
/* mCreateGrid2 with one more argument, not used, before the sizes. */
int mCreateGrid(int dataSetId, const char* name, const char* path, const char* dataClass,
                int unused, int32_t nx, int32_t ny, int32_t nz, const char* source,
                const char* model, int* schemeId);
int mCreateDisc(int dataSetId, const char* name, const char* path, const char* dataClass,
                int32_t points, const char* source, const char* model, int* schemeId);
int mCreatePart(int dataSetId, const char* name, const char* path, const char* dataClass,
                int32_t points, const char* source, const char* model, int* schemeId);
int mCreateTIN(int dataSetId, const char* name, const char* path, const char* dataClass,
               const char* source, const char* model, int* schemeId);
/* Opens a scheme of the data set by name or index, for writing when the data
 * set is open for writing. */
int mOpenScheme(int dataSetId, const char* schemeName, int* schemeId);
int mOpenDatasetN(int dataSetId, const char* schemeName, int* schemeId);
int mOpenSchemeI(int dataSetId, int schemeIndex, int* schemeId);
int mOpenDatasetI(int dataSetId, int schemeIndex, int* schemeId);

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

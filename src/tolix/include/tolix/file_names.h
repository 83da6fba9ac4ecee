#pragma once

/* Names of the files that make up a Tolix data file, in their long and 8.3
 * forms, and the fixed-length strings passed to and from callers written in
 * Fortran or Visual Basic.  All functions have C linkage. */

#ifdef __cplusplus
extern "C" {
#endif

/* Bit value 1 set: new data-set and scheme objects use long file names;
 * clear: 8.3 names.  Initially 1. */
extern int TXFileFormatFlags;

/* Room the name formers need in their output: a header-file name (with its
 * folder) up to the size of a data set's scratch text, a scheme's file name up
 * to the size of a file-name field, both with the closing zero byte.  A name
 * that would not fit is refused with -1. */
#define TX_HEADER_NAME_SIZE 789
#define TX_FILE_NAME_SIZE 267

/* Copies at most n-1 characters of text into a field of n bytes, fills the
 * rest up to byte n-2 with the fill character and ends the field with a zero
 * byte at byte n-1.  A null field or text, or n below 1, writes nothing. */
void fstr(char* field, const char* text, int fill, int n);

/* Pads text in place with blanks up to n characters, without a closing zero
 * byte; text of n characters or more, or a null text, is left as it is. */
void fcstr(char* text, int n);

/* Copies text into out without its trailing blanks; out needs the room of
 * text.  A null out or text does nothing. */
void cstr(char* out, const char* text);

/* Replaces every byte at or below 32 (read as a signed character: blank,
 * control characters and bytes of 128 or more) by '_' and the byte 127 by
 * '-', then a leading '-' by '_'.  1, or -1 for a null or empty name. */
int RegularizeName(char* name);
int RegularizeFileName(char* name);

/* The header file's name for a path: long form (longNames non-zero) or 8.3
 * form, for a data file of the given format version.  The folder part ends at
 * the last '\' or '/'.  out needs TX_HEADER_NAME_SIZE bytes.  1, or -1 for a
 * null out or path, an empty path or a name that would not fit. */
int FormatTolixFileName(char* out, int longNames, const char* path, int version);

/* The name of a scheme's file (schemeNumber >= 0), of its data file
 * fileNumber (>= 0) or of its max/min file (fileNumber -2), formed from base.
 * Negative numbers (callers pass -10) leave the number out.  out needs
 * TX_FILE_NAME_SIZE bytes.  1, or -1 for a null out or base, an empty base
 * where the kind's extension is to be added, or a name that would not fit. */
int FormatSchemeFileName(char* out, int longNames, const char* base, int schemeNumber,
                         int fileNumber, const char* kind, int version);

/* Takes a scheme file's name apart into its base, scheme number, file number
 * (-2 for the max/min file) and name form.  Each output may be null; those
 * given are always written, and base needs the room of fileName.  1, or -1
 * (empty base, numbers 0, long form) for a null name or one of
 * TX_FILE_NAME_SIZE characters or more. */
int UnformatSchemeFileName(const char* fileName, int version, char* base, int* schemeNumber,
                           int* fileNumber, int* longNames);

/* Sets bit value 1 of TXFileFormatFlags when bit value 1 of flags is set and
 * returns 1; otherwise clears it and returns the remaining flag word. */
int SetFileNameFormat(int flags);

#ifdef __cplusplus
}
#endif

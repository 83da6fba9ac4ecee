/* A program written in C that reads a small text file through the flat reader
 * functions: it shows that they have C linkage and that their header is plain
 * C.  It writes its file in the current folder and exits with 0 when every
 * call answers as expected. */
#include <stdio.h>
#include <string.h>

#include "tolix/tolixc.h"

static int failures = 0;

static void expect(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "unexpected: %s\n", what);
        ++failures;
    }
}

int main(void) {
    const char* path = "readers_from_c.txt";
    FILE* out = fopen(path, "w");
    if (out == NULL) {
        fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    fputs("station 12 3.5\nend of table\n", out);
    fclose(out);

    expect(InitializeFiles() == 1, "InitializeFiles");
    const int id = fOpenAsciiFile("st", path);
    expect(id == 0, "fOpenAsciiFile gives identifier 0");
    expect(fIs_Valid(id) == 1, "fIs_Valid");
    expect(strcmp(fGetTag(id), "st") == 0, "fGetTag");

    char word[TX_FILE_VALUE_MAX + 1] = "";
    int32_t count = 0;
    double level = 0.0;
    expect(fReadValue(id, 2, word) == 1 && strcmp(word, "station") == 0, "text value");
    expect(fReadValue(id, 4, &count) == 1 && count == 12, "integer value");
    expect(fReadValue(id, 6, &level) == 1 && level == 3.5, "double value");
    expect(fScanToString(id, "of") == 22, "fScanToString");
    expect(fGoToLine(id, 1) == 15, "fGoToLine");
    expect(fSkipToEnd(id) == 28, "fSkipToEnd");
    expect(fReadValue(id, 2, word) == -1, "no value at the end of the file");

    expect(fCleanupFile(id) == 1, "fCleanupFile");
    expect(fGoToLine(id, 0) == -1, "a released identifier fails");
    expect(strcmp(mGetError(), "File ID 0 is invalid.") == 0, "the error text names it");

    remove(path);
    if (failures == 0)
        printf("flat reader functions called from C\n");
    return failures == 0 ? 0 : 1;
}

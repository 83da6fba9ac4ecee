/* A C program outside the build that uses the installed data library's flat
 * interface: it creates a data file with a grid scheme, reopens it and reads
 * its catalogue, then shows how bad input is answered. */
#include <stdio.h>

#include "tolix/tolixc.h"

static int show(const char* call, int result) {
    printf("%s: %d\n", call, result);
    return result;
}

int main(void) {
    int file = -5, grid = -5, reopened = -5, other = -5;
    FILE* notes;

    if (show("mCreateDataFile", mCreateDataFile("cmodel", "C Lab", 1, &file)) != 1)
        return 1;
    if (show("mCreateGrid2", mCreateGrid2(file, "Winds", NULL, "Atmosphere", 4, 3, 2, "Test source",
                                          "Test model", &grid)) != 1)
        return 1;
    printf("identifiers: %d %d\n", file, grid);
    show("mChangeDFTitle", mChangeDFTitle(file, "Spring run"));
    show("mCloseDataFile", mCloseDataFile(file));

    if (show("mOpenDataFile", mOpenDataFile("cmodel", 0, &reopened)) != 1)
        return 1;
    printf("title: %s\n", mGetDFTitle(reopened));
    printf("organisation: %s\n", mGetDSOrgName(reopened));
    printf("schemes: %d, grids: %d\n", mGetNumSchemes(reopened), mGetNumGrids(reopened));
    printf("scheme 0: %s, %s\n", mGetSchemeName(reopened, 0), mGetSchemeType(reopened, 0));

    /* Bad input answers -1 (or null) with the reason in the error text. */
    show("mGetNumSchemes(42)", mGetNumSchemes(42));
    printf("error: %s\n", mGetError());
    show("mCloseDataSet", mCloseDataSet(reopened));
    show("mGetNumSchemes(closed)", mGetNumSchemes(reopened));
    printf("error: %s\n", mGetError());
    printf("mGetSchemeName(closed): %s\n", mGetSchemeName(reopened, 0) == NULL ? "null" : "a text");
    show("mOpenDataFile(null identifier)", mOpenDataFile("cmodel", 0, NULL));
    printf("error: %s\n", mGetError());
    notes = fopen("notes.txt", "w");
    if (notes == NULL)
        return 1;
    fputs("plain text, not a data file\n", notes);
    fclose(notes);
    show("mOpenDataFile(notes.txt)", mOpenDataFile("notes.txt", 0, &other));
    printf("identifier: %d\n", other);
    return 0;
}

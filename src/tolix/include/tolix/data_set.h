#pragma once

// TXDataSet: the library's handle on one Tolix data file and its header file.

#include "tolix/error_stack.h"

class TXScheme;

class TXDataSet {
public:
    TXDataSet();
    virtual ~TXDataSet();
    TXDataSet(const TXDataSet&) = delete;
    TXDataSet& operator=(const TXDataSet&) = delete;

    // 1 while the header file is open, else -1.
    int Is_Valid() const { return headerID >= 0 ? 1 : -1; }
    int GetTxkaID() const { return headerID; }

    TXErr err;

protected:
    friend class TXScheme;

    int InitializeObject();
    // Forgets a scheme object that is being destroyed, wherever a record
    // holds it.
    void DetachScheme(TXScheme* scheme);

    int headerID = -1;
    int kind = 0; // bit value 2: floating data set around one scheme file
};

#pragma once

#include "server/id_object.h"

#include "ssclib/ss_string.h"

// The records of a data set's variables, as the rest of the server finds them
// by name and by the data library's variable id: a DataScalar per scalar and a
// DataVector per vector variable. The data set owns them; each has a
// program-wide id of its own.
class DataVar : public IdObject_c {
public:
    // A null definition is an empty one.
    DataVar(int variableId, const char* name, const char* units, const char* comment,
            int timeVarying, const char* definition, int derivedIndex);
    ~DataVar() override;

    // The library's id of the variable in its scheme (for a derived variable,
    // in the derived scheme).
    int variableId;
    ssString units;
    ssString comment;
    // The formula of a derived variable; empty for the data set's own ones.
    ssString definition;
    // Nonzero when the variable changes from frame to frame.
    int timeVarying;
    // -1 for the data set's own variables, else the position of the derived
    // scheme among the data set's merged derived schemes.
    int derivedIndex;
};

class DataScalar : public DataVar {
public:
    DataScalar(int variableId, const char* name, const char* units, const char* comment,
               int timeVarying, const char* definition, int derivedIndex, int elementCode);

    // 1 nodes or grid points, 2 lines, 4 triangles.
    int elementCode;
};

class DataVector : public DataVar {
public:
    // Units and comment are empty; the loader sets the component names.
    DataVector(int variableId, const char* name, int timeVarying, const char* definition,
               int derivedIndex);

    // The X, Y and Z component scalars ("NULL" for a missing Z component).
    ssString xName;
    ssString yName;
    ssString zName;
};

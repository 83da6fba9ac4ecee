/*
 * Constructs the descriptions of scalar and vector variables, with the parts they share set once
 * in the common base.
 */
#include "server/data_variables.h"

// A null definition is stored as an empty text, so its length can be tested without a null check,
// as DataSet::SaveConfig does.
DataVar::DataVar(int variableId, const char* name, const char* units, const char* comment,
                 int timeVarying, const char* definition, int derivedIndex)
    : IdObject_c(name), variableId(variableId), units(units), comment(comment),
      definition(definition ? definition : ""), timeVarying(timeVarying),
      derivedIndex(derivedIndex) {}

DataVar::~DataVar() = default;

DataScalar::DataScalar(int variableId, const char* name, const char* units, const char* comment,
                       int timeVarying, const char* definition, int derivedIndex, int elementCode)
    : DataVar(variableId, name, units, comment, timeVarying, definition, derivedIndex),
      elementCode(elementCode) {}

// A vector passes empty units and comment texts to the base.
DataVector::DataVector(int variableId, const char* name, int timeVarying, const char* definition,
                       int derivedIndex)
    : DataVar(variableId, name, "", "", timeVarying, definition, derivedIndex) {}

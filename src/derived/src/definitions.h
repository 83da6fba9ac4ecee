#pragma once

// Derived-variable definitions: derived scalars (a formula over base scalars)
// and derived vectors (three component scalars), each carrying its definition
// record, the text form in which definitions are stored and travel.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base_data_set.h"
#include "expression.h"

// What the record readers answer when they register nothing.
inline constexpr const char* NullParam = "_NULL_PARAM_";
// Longest definition record, and longest text up to a record's "@", that the
// readers take.
inline constexpr size_t MaxRecordLength = 1023;
inline constexpr size_t MaxChunkLength = 2047;

class ScalarDef_c {
public:
    std::string name;
    std::string units;
    std::string comment;
    std::string function;
    std::string record;
    // The record as this run last read it from or wrote it to the definition file; empty
    // while the definition is not stored there.
    std::string storedRecord;
    Program program;
    std::vector<std::string> requiredScalars;
    int inUse = 0;
    // The variable id of the definition in the output being written.
    int outputVarId = -1;

    // The derived values of one frame (ni x nj x nk floats, i fastest), owned
    // by the evaluation and valid until its next call; null when the
    // calculation was cancelled.  Throws FrameReadError.
    const float* EvaluateFrame(int32_t frame, int32_t frames, int32_t ni, int32_t nj, int32_t nk);
    // Takes the texts and the parse just made of its record: the program and
    // the required scalars move out of the parsing module.
    void Define(const std::string& unitsText, const std::string& commentText,
                const std::string& functionText, const std::string& recordText);
    // Adds the base frames that evaluating the frame reads.
    void AddFrameNeeds(int32_t frame, FrameNeeds_c& needs) const;
    // True when every required scalar is a base scalar.
    bool RequiredScalarsExist() const;
    // The names that the record needs (required scalars and formula
    // references) that are not base scalars, each once.
    std::vector<std::string> MissingScalars() const;
    // A shortest round of scalar definitions that lead back to this one through the names they
    // need that the base lacks (a formula reads only base scalars, so such a name that names a
    // scalar definition refers to it): this one's name first, then each the one before refers
    // to ({"A", "B"} when A refers to B and B to A, {"A"} when A refers to itself). Empty when
    // there is none.
    std::vector<std::string> CircularReferences() const;
    // Takes the name, or the name with "_1", "_2" ... added until it is free;
    // false when a definition of that name has the same function, which then
    // gives this one its name.
    bool MakeUniqueName(const std::string& wanted, const std::string& functionText);
};

class VectorDef_c {
public:
    std::string name;
    std::string x, y, z;
    std::string record;
    // As for scalar definitions: the record as the definition file holds it.
    std::string storedRecord;
    int inUse = 0;

    // True when each component is a base scalar or a derived scalar in use.
    bool ComponentsExist() const;
    // As ScalarDef_c::MakeUniqueName, comparing whole records.
    bool MakeUniqueName(const std::string& wanted, const std::string& recordText);
};

// The definitions in the order they were made.
extern std::vector<std::unique_ptr<ScalarDef_c>> ScalarDefs;
extern std::vector<std::unique_ptr<VectorDef_c>> VectorDefs;

// Registers the scalar definition of one record; its name, or NullParam when
// the record has no formula or does not parse.
std::string ReadScalarRecord(const std::string& text);
// Registers the vector definition of one record; its name, or NullParam.
std::string ReadVectorRecord(const std::string& text);
// The base frames that evaluating the frame of every definition in use
// reads.
FrameNeeds_c FramesNeededFor(int32_t frame);
// The scalar definition of this name; null when there is none.
const ScalarDef_c* ScalarDefNamed(const std::string& name);
// True when a scalar definition of this name is in use.
bool IsDerivedScalarInUse(const std::string& name);
// True when a vector may take the name as a component: a base scalar or a
// derived scalar in use.
bool IsComponentScalar(const std::string& name);
// Forgets every definition.
void ClearDefinitions();

// Threads that evaluate the blocks of a large frame together; 0 (the
// default) takes as many as the machine has, up to 8.  Every thread's values
// are those one thread would compute.
void SetEvaluationThreads(int threads);

// The record of a scalar definition as the calculator writes it: required
// scalars from the formula's references, last first.
std::string ComposeScalarRecord(const std::string& name, const std::string& units,
                                const std::string& comment, const std::string& formula,
                                const std::vector<std::string>& references);
// The record of a vector definition, when it reads back as the same name and
// components; empty (after a "Vector Definition Error" message) when it
// would not.
std::string ComposeVectorRecord(const std::string& name, const std::string& x, const std::string& y,
                                const std::string& z);

// Writing values into the open frame: scalars by range or point, variables
// of any type with a depth range, and buffered writing, in which scalar
// values are gathered in memory and reach the file at the frame's end.
#include <cstdio>
#include <exception>

#include "tolix/index_markers.h"
#include "tolix/scheme.h"
#include "tolix/variable.h"

int TXScheme::WriteScalarArray(int varId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                               int32_t fromZ, int32_t toZ, const float* values) {
    return SCWrite(writeFileID, varId, writeFrame, fromX, toX, fromY, toY, fromZ, toZ, values);
}

int TXScheme::WriteScalarArray(const char* varName, int32_t fromX, int32_t toX, int32_t fromY,
                               int32_t toY, int32_t fromZ, int32_t toZ, const float* values) {
    const int id = GetVarID(varName, TXVarScalar);
    if (id < 0)
        return -1;
    return WriteScalarArray(id, fromX, toX, fromY, toY, fromZ, toZ, values);
}

int TXScheme::WriteScalarPoint(int varId, int32_t i, int32_t j, int32_t k, float value) {
    return WriteScalarArray(varId, i, i, j, j, k, k, &value);
}

int TXScheme::WriteScalarPoint(const char* varName, int32_t i, int32_t j, int32_t k, float value) {
    return WriteScalarArray(varName, i, i, j, j, k, k, &value);
}

int TXScheme::WriteVarPoint(int varId, int32_t i, int32_t j, int32_t k, int depth,
                            const void* values) {
    // A last index below 0 would mean the whole dimension: a count of no
    // elements would then write (and read from values) every element.
    if (depth < 1)
        return ErrorHandler("Invalid Parameter ", "scheme2", __LINE__, TXGeneralError);
    int32_t bounds[4][2] = {{i, i}, {j, j}, {k, k}, {0, depth - 1}};
    // A dimension takes the pair of bounds of its place after the frame, so
    // the further dimension of a point variable on a scheme of one or two
    // point dimensions takes the Y or Z pair: the elements go there.
    const TXVar_c* record = varId >= 0 && static_cast<size_t>(varId) < variables.size()
                                ? variables[static_cast<size_t>(varId)].get()
                                : nullptr;
    if (record != nullptr) {
        for (int d = 0; d < record->GetNumDims(); ++d) {
            const int dim = record->GetDimID(d);
            if (dim == frameDimension || dim == xDimension || dim == yDimension ||
                dim == zDimension)
                continue;
            const int role = record->GetDimRole(d);
            if (role > numberOfDimensions && role < 4) {
                bounds[role - 1][0] = 0;
                bounds[role - 1][1] = depth - 1;
            }
            break;
        }
    }
    return WriteVarArray(varId, bounds[0][0], bounds[0][1], bounds[1][0], bounds[1][1],
                         bounds[2][0], bounds[2][1], bounds[3][0], bounds[3][1], values);
}

int TXScheme::WriteVarPoint(const char* varName, int32_t i, int32_t j, int32_t k, int depth,
                            const void* values) {
    const int id = GetVarID(varName, ~0u);
    if (id < 0)
        return -1;
    return WriteVarPoint(id, i, j, k, depth, values);
}

int TXScheme::SetBufferedWrite() {
    if (bufferedWrite == 1)
        return 1;
    const int32_t frame = writeFrame >= 0 ? writeFrame : 0;
    for (auto& record : variables) {
        if (record && record->IsScalar() != 0 && record->SetWriteBuffer(frame) == -1) {
            for (auto& other : variables)
                if (other)
                    other->EndWriteBuffer();
            return ErrorHandler("Buffer Creation Failed.", "scheme1", __LINE__, TXOutOfMemory);
        }
    }
    bufferedWrite = 1;
    return 1;
}

int TXScheme::WriteBuffers() {
    const int saved = bufferedWrite;
    bufferedWrite = 0;
    for (auto& record : variables) {
        if (!record || record->IsBuffered() == 0 || (record->GetWriteState() & 2) == 0)
            continue;
        record->ToggleBufferFlagOFF();
        int result;
        if (record->IsScalar() != 0)
            result =
                SCWrite(-1, record->GetVarID(), -1, 0, writeXPoints - 1, 0, writeYPoints - 1, 0,
                        writeZPoints - 1, static_cast<const float*>(record->GetBufferAddress()));
        else
            result = TXWriteVar(-1, record->GetVarID(), 0, 0, writeXPoints - 1, 0, writeYPoints - 1,
                                0, writeZPoints - 1, 0, TXLastIndex, record->GetBufferAddress());
        record->ToggleBufferFlagON();
        // A write that fails leaves buffered writing as it was: the values
        // stay held, and later frames are held too.
        if (result == -1) {
            bufferedWrite = saved;
            return -1;
        }
        // Written out: the unwritten mark goes, the frame's written mark stays.
        const int state = record->GetWriteState();
        record->ClearWriteState();
        if ((state & 1) != 0)
            record->MarkWritten();
        record->ClearBuffer();
    }
    bufferedWrite = saved;
    return 1;
}

int TXScheme::UnsetBufferedWrite() {
    if (bufferedWrite == 0)
        return -1;
    if (WriteBuffers() == -1)
        return -1;
    bufferedWrite = 0;
    for (auto& record : variables)
        if (record)
            record->EndWriteBuffer();
    return 1;
}

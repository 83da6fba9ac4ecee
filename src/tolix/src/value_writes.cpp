// Writing values into the open frame: scalars by range or point, variables
// of any type with a depth range, and buffered writing, in which scalar
// values are gathered in memory and reach the file at the frame's end.
#include <cstdio>
#include <exception>

#include "tolix/scheme.h"
#include "tolix/variable.h"

// Turns point and name-based writes into range writes by variable ID, and manages the switch to
// and from buffered writing. A point is a range whose two ends are equal. SetBufferedWrite gives
// the scalars their buffers, WriteBuffers sends changed buffers to the file and keeps them for
// further use, and UnsetBufferedWrite flushes once more before ending them. These three share the
// bufferedWrite flag.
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
    // Range ends are inclusive, so a depth of 3 becomes levels 0 to 2, and values must supply that
    // many entries for the one point.
    return WriteVarArray(varId, i, i, j, j, k, k, 0, depth - 1, values);
}

int TXScheme::WriteVarPoint(const char* varName, int32_t i, int32_t j, int32_t k, int depth,
                            const void* values) {
    return WriteVarArray(varName, i, i, j, j, k, k, 0, depth - 1, values);
}

int TXScheme::SetBufferedWrite() {
    if (bufferedWrite == 1)
        return 1;
    // A negative writeFrame is replaced by 0, so the buffers can be set up before a frame has been
    // chosen.
    const int32_t frame = writeFrame >= 0 ? writeFrame : 0;
    for (auto& record : variables) {
        // Buffering is all or nothing: if one scalar gets no buffer, those already made are ended
        // and bufferedWrite stays unset.
        if (record && record->IsScalar() != 0 && record->SetWriteBuffer(frame) == -1) {
            for (auto& other : variables)
                if (other)
                    other->EndWriteBuffer();
            return ErrorHandler("Buffer Creation Failed.", "scheme1", __LINE__, 34);
        }
    }
    bufferedWrite = 1;
    return 1;
}

int TXScheme::WriteBuffers() {
    const int saved = bufferedWrite;
    // The writes below run with bufferedWrite at 0; the saved value returns after the last record.
    bufferedWrite = 0;
    for (auto& record : variables) {
        // Bit 2 of the write state marks values not yet in the file. State 3 is therefore written
        // out, while state 1 is skipped.
        if (!record || record->IsBuffered() == 0 || (record->GetWriteState() & 2) == 0)
            continue;
        record->ToggleBufferFlagOFF();
        int result;
        // The ranges cover the full grid, 0 to points - 1 on each axis, so the whole buffer is
        // written and not just the cells that were stored.
        if (record->IsScalar() != 0)
            result =
                SCWrite(-1, record->GetVarID(), -1, 0, writeXPoints - 1, 0, writeYPoints - 1, 0,
                        writeZPoints - 1, static_cast<const float*>(record->GetBufferAddress()));
        else
            result = TXWriteVar(-1, record->GetVarID(), 0, 0, writeXPoints - 1, 0, writeYPoints - 1,
                                0, writeZPoints - 1, 0, -9, record->GetBufferAddress());
        if (result == -1)
            return -1;
        record->ToggleBufferFlagON();
        // Written out: the unwritten mark goes, the frame's written mark stays.
        const int state = record->GetWriteState();
        // This drops both bits, which is why the state was read first: 3 gets its written mark
        // back, 2 does not.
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
    // The flush must come before EndWriteBuffer, while the buffers still hold their values.
    if (WriteBuffers() == -1)
        return -1;
    bufferedWrite = 0;
    for (auto& record : variables)
        if (record)
            record->EndWriteBuffer();
    return 1;
}

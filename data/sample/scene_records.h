#pragma once

// What the programs that write scenes of the graphics server share: a configuration file's
// records (the sample scene, and the scenes of the benchmarks) and the view's matrices.

#include "link/record_file.h"

#include <cstdint>

namespace scene_records {

// A record file with the configuration header.
class SceneWriter : public RecordFile_c {
public:
    void WriteHeader() override;
    int CheckHeader() override { return 1; }
    int Includes(const char*) override { return 1; }
    void NoteNewObject(int) override {}
    void NoteUsedObject(int) override {}
    void NoteNewOperator(int) override {}
};

void Text(RecordFile_c& file, int tag, const char* text);
void Int(RecordFile_c& file, int tag, int32_t value);
void Float(RecordFile_c& file, int tag, float value);

// Column-major 4 x 4 product a * b.
void Multiply(const float* a, const float* b, float* out);

// Rotation by degrees about axis 0 (x) or 2 (z), column-major.
void Rotation(int axis, double degrees, float* m);

} // namespace scene_records

#pragma once

// The particle operator (type 9, "Plot Particles"): every particle of the
// current frame between two heights as a point, in two alternating colours by
// height band or in a colour by substance number. Main thread only.

#include "server/operators.h"

#include <cstdint>

inline constexpr int32_t kParticleHeightColor1 = 29;
inline constexpr int32_t kParticleHeightColor2 = 30;
// At most this many points go to one drawing call.
inline constexpr int kParticlesPerCall = 16000;

// The colour of a substance number: ten fixed colours, the foreground colour
// for any other number.
int32_t SubstanceColor(int number);

class PlotParticles_c : public PlotOperator_c {
public:
    PlotParticles_c(DataObject_c* object, const char* name);

    void Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) override;
    void SetOptions(const OperatorOptionWords& words) override;
    void SendOptions(OperatorOptionsReply& reply) override;
    void LoadConfig(RecordFile_c& file, int32_t type, int counter) override;
    void SaveConfig(RecordFile_c& file, int context) override;

    const ParticleOptions& Options() const { return options_; }

private:
    ParticleOptions options_;
};

// Makes the particle operator of a particle set; named in the table of
// operator kinds.
Operator_c* MakePlotParticles(DataObject_c* object, const char* name);

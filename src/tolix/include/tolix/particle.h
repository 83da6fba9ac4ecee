#pragma once

// TXParticle: the scheme kind of a particle model's output.  Every frame is a
// set of particles stored as the points of a discrete scheme; each particle
// may carry the number of the source that released it ("SourceID") and an id
// that follows it from frame to frame ("ParticleID").  Sources are named,
// each with a number and a location of its own.

#include <cstdint>
#include <string>
#include <vector>

#include "tolix/discrete.h"

class TXParticle : public TXDiscrete {
public:
    TXParticle();
    TXParticle(const char* name, const char* file, int32_t points);
    ~TXParticle() override;

    int Create(int headerId, int schemeNumber, TXDataSet* set, char* dataClass, char* source,
               char* model) override;
    int Create(int headerId, int schemeNumber, TXDataSet* set) override;
    int Open(char* name, int headerId, int schemeNumber, char* directory, int mode,
             TXDataSet* set) override;
    // The discrete definitions, then the source list of the header.
    int WriteDefinitions() override;
    int Definitions();
    void RefreshHeaderIDs() override;

    // Defines "SourceID" when sources > 0 and "ParticleID" when particleIDs
    // > 0; 1, or -1.
    int ConfigureParticles(int particleIDs, int sources);
    // Defines a source variable holding the source's number and its location
    // variables "%s-Xloc", "%s-Yloc", "%s-Zloc" (time-varying when moving),
    // whose values are written when the definitions end.
    int DefineSource(const char* sourceName, const char* longName, const char* comment, int moving,
                     float x, float y, float z, const char* locationComment, short* number);
    short GetNumSources() const { return numSources; }
    int GetParticleConfig(int* hasParticleIDs, int* hasSources);
    // Texts out need TXNameSize bytes each; each may be null.  The source's number, or -1.
    int SourceInq(short number, char* sourceName, char* comment, int* moving,
                  char* locationComment);
    int SourceInq(const char* sourceName, char* comment, int* moving, char* locationComment);
    int WriteSourceLoc(short number, float x, float y, float z);
    int WriteSourceLoc(const char* sourceName, float x, float y, float z);
    int GetSourceLoc(short number, float* x, float* y, float* z);
    int GetSourceLoc(const char* sourceName, float* x, float* y, float* z);

    // Per particle of the current write frame: substance (when the scheme has
    // substances), source (when it has sources) and particle id (when
    // configured).  Arrays not given are skipped.
    int WriteParticle(int32_t point, short substance, short source, int32_t particleID);
    int WriteParticle(int32_t first, int32_t last, const short* substances, const short* sources,
                      const int32_t* particleIDs);
    int WriteSubstance(int32_t point, short substance) {
        return TXDiscrete::WriteSubstance(point, point, &substance);
    }
    using TXDiscrete::WriteSubstance;
    int WriteSource(int32_t point, short source) { return WriteSource(point, point, &source); }
    int WriteSource(int32_t first, int32_t last, const short* sources);
    int WriteParticleID(int32_t point, int32_t id) { return WriteParticleID(point, point, &id); }
    int WriteParticleID(int32_t first, int32_t last, const int32_t* ids);
    // Of the current read frame.
    int GetSource(int32_t first, int32_t last, short* sources);
    int GetPartID(int32_t first, int32_t last, int32_t* ids);

    int GetSourceIDVarID() const { return sourceIDVarID; }
    int GetParticleIDVarID() const { return particleIDVarID; }
    int GetParticleIDConfig() const { return particleIDConfig; }

protected:
    int CreateParticle(const char* name, const char* file, int headerId, int schemeNumber,
                       int32_t points, const char* dataClass, const char* source, const char* model,
                       TXDataSet* set);
    // The particle part of opening, after the discrete part.
    int ReadInParticleInfo();
    // A source's number, or -1 when no source has exactly that name.
    int FindSource(const char* sourceName) const;

    int sourceListVarID = -1;
    int particleIDConfig = -1;
    short numSources = -1;
    int particleIDVarID = -1;
    int sourceIDVarID = -1;
    std::vector<std::string> sources;
};

// Flat functions of particle schemes: their configuration, sources and their
// locations, and the particles of a frame with their sources and ids.
#include "flat/scheme_access.h"
#include "tolix/particle.h"
#include "tolix/tolixc.h"

namespace {

// Common path of the particle functions: txWithKind looks up the identifier, a dynamic_cast
// confirms that the scheme is a TXParticle, and the call then runs with exceptions kept inside. A
// scheme of another kind gives "Scheme ID %d is not a particle scheme." and -1, so the lambdas can
// use the particle methods without a test of their own. Result is int unless a function asks for
// short, and the failure value is converted to the same type.
template <class Result = int, class Call> Result withParticle(int id, Call call) {
    return txWithKind<TXParticle, Result>(id, "particle", static_cast<Result>(-1), call);
}

} // namespace

extern "C" int mConfigureParticles(int id, int particleIds, int sources) {
    return withParticle(id,
                        [&](TXParticle& s) { return s.ConfigureParticles(particleIds, sources); });
}
extern "C" int mDefineSource(int id, const char* name, const char* longName, const char* comment,
                             int moving, float x, float y, float z, const char* locationComment,
                             short* index) {
    return withParticle(id, [&](TXParticle& s) {
        // The null test on the name has to be separate, because txTextFits accepts null. The long
        // name and both comments have only the length test, so null is passed on for them. The
        // name has its own limit, TXSourceNameLength, while the other texts use TXNameLength. Any
        // failure skips DefineSource altogether.
        return txPointerGiven(name, "source name") &&
                       txTextFits(name, TXSourceNameLength, "source name") &&
                       txTextFits(longName, TXNameLength, "long name") &&
                       txTextFits(comment, TXNameLength, "comment") &&
                       txTextFits(locationComment, TXNameLength, "comment")
                   ? s.DefineSource(name, longName, comment, moving, x, y, z, locationComment,
                                    index)
                   : -1;
    });
}
extern "C" int mWriteSourceLocI(int id, short index, float x, float y, float z) {
    // The short index selects the overload that finds the source by number; mWriteSourceLoc
    // selects the one that finds it by name.
    return withParticle(id, [&](TXParticle& s) { return s.WriteSourceLoc(index, x, y, z); });
}
extern "C" int mWriteSourceLoc(int id, const char* name, float x, float y, float z) {
    return withParticle(id, [&](TXParticle& s) {
        return txPointerGiven(name, "source name") ? s.WriteSourceLoc(name, x, y, z) : -1;
    });
}
extern "C" int mWriteParticle(int id, int32_t point, short substance, short source,
                              int32_t particleId) {
    return withParticle(
        id, [&](TXParticle& s) { return s.WriteParticle(point, substance, source, particleId); });
}
extern "C" int mWriteParticles(int id, int32_t first, int32_t last, const short* substances,
                               const short* sources, const int32_t* particleIds) {
    return withParticle(id, [&](TXParticle& s) {
        // This is the range overload of WriteParticle. The three arrays are passed on untested, so
        // that method decides which of them may be null.
        return s.WriteParticle(first, last, substances, sources, particleIds);
    });
}
extern "C" int mWriteParticleIDs(int id, int32_t first, int32_t last, const void* values) {
    return withParticle(id, [&](TXParticle& s) {
        // Both conditions must hold before the variable ID is used: ids are configured, and the ID
        // is not negative. They are tested before the pointer, so a scheme without ids reports
        // TXNotDefined even when the values are null too.
        if (s.GetParticleIDConfig() <= 0 || s.GetParticleIDVarID() < 0)
            return s.ErrorHandler("No ParticleIDs in Scheme", "mpart", __LINE__, TXNotDefined);
        if (!txPointerGiven(values, "particle ids"))
            return -1;
        // The values travel as an untyped pointer, so the compiler cannot check them; the caller's
        // element type must be the one WriteVarArray expects for this variable.
        return s.WriteVarArray(s.GetParticleIDVarID(), first, last, 0, 0, 0, 0, 0, 0, values);
    });
}
extern "C" int mWriteSources(int id, int32_t first, int32_t last, const void* values) {
    return withParticle(id, [&](TXParticle& s) {
        // Here the variable ID alone tells whether sources exist; a negative one must not reach
        // WriteVarArray below.
        if (s.GetSourceIDVarID() < 0)
            return s.ErrorHandler("No Sources in Scheme", "mpart", __LINE__, TXNotDefined);
        if (!txPointerGiven(values, "sources"))
            return -1;
        return s.WriteVarArray(s.GetSourceIDVarID(), first, last, 0, 0, 0, 0, 0, 0, values);
    });
}
extern "C" int mGetParticleConfig(int id, int* hasParticleIds, int* hasSources) {
    return withParticle(
        id, [&](TXParticle& s) { return s.GetParticleConfig(hasParticleIds, hasSources); });
}
extern "C" int mGetNumSources(int id) {
    return withParticle(id, [](TXParticle& s) { return s.GetNumSources(); });
}
extern "C" short mSourceInqI(int id, short index, char* name, char* comment, int* moving,
                             char* locationComment) {
    // With Result set to short, a bad identifier gives a short -1, and whatever the call returns
    // is converted to short by txWithKind.
    return withParticle<short>(id, [&](TXParticle& s) {
        return s.SourceInq(index, name, comment, moving, locationComment);
    });
}
extern "C" short mSourceInq(int id, const char* name, char* comment, int* moving,
                            char* locationComment) {
    return withParticle<short>(id, [&](TXParticle& s) {
        // A null name is refused before the lookup by name. The outputs are not tested here and
        // reach SourceInq as given.
        return txPointerGiven(name, "source name")
                   ? s.SourceInq(name, comment, moving, locationComment)
                   : -1;
    });
}
extern "C" int mGetSourceLocI(int id, short index, float* x, float* y, float* z) {
    return withParticle(id, [&](TXParticle& s) { return s.GetSourceLoc(index, x, y, z); });
}
extern "C" int mGetSourceLoc(int id, const char* name, float* x, float* y, float* z) {
    return withParticle(id, [&](TXParticle& s) {
        return txPointerGiven(name, "source name") ? s.GetSourceLoc(name, x, y, z) : -1;
    });
}
extern "C" int mGetSource(int id, int32_t first, int32_t last, short* sources) {
    return withParticle(id, [&](TXParticle& s) {
        // No buffer size is passed along, so the caller must provide room for everything GetSource
        // writes for the range from first to last.
        return txPointerGiven(sources, "sources") ? s.GetSource(first, last, sources) : -1;
    });
}
extern "C" int mGetPartID(int id, int32_t first, int32_t last, int32_t* ids) {
    return withParticle(id, [&](TXParticle& s) {
        return txPointerGiven(ids, "particle ids") ? s.GetPartID(first, last, ids) : -1;
    });
}

// Flat functions of a scheme's time base, frame times and frames: setting
// and reading times (as seconds or as calendar times), the time chart, the
// frame of a time, and the frame write and read protocol.
#include <cstring>

#include "flat/scheme_access.h"
#include "tolix/time_base.h"
#include "tolix/tolixc.h"

namespace {

// The calendar outputs of the functions ending in U; all must be given.
bool calendarGiven(int* year, int* month, int* day, int* hour, int* minute, double* seconds,
                   int* zoneHours, int* zoneMinutes) {
    // The test stops at the first null pointer. All eight share one label, so the error text says
    // "calendar time" whichever field was missing.
    return txAllGiven({year, month, day, hour, minute, seconds, zoneHours, zoneMinutes},
                      "calendar time");
}

// The time of a frame (-1: the current read frame) into *time; 1, or -1 when
// the scheme has no such time (-1.0).
int frameTime(TXScheme& s, int32_t frame, bool readFrame, double* time) {
    // The flag readFrame, not the value of frame, chooses the source below. When it is true, frame
    // is ignored; when it is false, even a frame of -1 is passed to GetTime as it is.
    if (!txPointerGiven(time, "time"))
        return -1;
    *time = readFrame ? s.GetTime() : s.GetTime(frame, nullptr);
    // The mark -1.0 is compared exactly and is also left in *time, so after a result of -1 the
    // caller's variable holds -1.0 and not its former value.
    return *time == -1.0 ? -1 : 1;
}

// A frame's time as calendar fields; -1, without conversion, when it has none.
int frameCalendarTime(TXScheme& s, int32_t frame, bool readFrame, int* year, int* month, int* day,
                      int* hour, int* minute, double* seconds, int* zoneHours, int* zoneMinutes) {
    // The outputs are tested before the time is read, so a missing pointer is reported first,
    // whether or not the frame has a time.
    if (!calendarGiven(year, month, day, hour, minute, seconds, zoneHours, zoneMinutes))
        return -1;
    double time = 0.0;
    // Stopping here leaves all calendar fields untouched and keeps the mark -1.0 from being
    // converted as if it were a time.
    if (frameTime(s, frame, readFrame, &time) == -1)
        return -1;
    ConvertUTime(time, year, month, day, hour, minute, seconds, zoneHours, zoneMinutes);
    return 1;
}

} // namespace

extern "C" int mSetTimeBase(int id, const char* unit, int year, int month, int day, int hour,
                            int minute, double seconds, int zoneHours, int zoneMinutes) {
    return txWithScheme(id, [&](TXScheme& s) {
        // A unit of 35 characters passes and one of 36 gives -1 with no time base set. A null unit
        // counts as fitting and goes on to the scheme.
        return !(txTextFits(unit, 35, "time unit"))
                   ? -1
                   : s.SetTimeBase(unit, year, month, day, hour, minute, seconds, zoneHours,
                                   zoneMinutes);
    });
}

extern "C" int mSetTimeBaseS(int id, const char* timeBase) {
    return txWithScheme(id, [&](TXScheme& s) {
        // Unlike the unit above, the text form may not be null, and it may have at most 100
        // characters.
        return txPointerGiven(timeBase, "time base") && txTextFits(timeBase, 100, "time base")
                   ? s.SetTimeBase(timeBase)
                   : -1;
    });
}

extern "C" int mSetTimeBaseU(int id, double time) {
    // The time is first turned into text by GetNCTimeU, and the cast makes the argument match the
    // overload that mSetTimeBaseS also uses. The conversion happens inside the guarded call.
    return txWithScheme(
        id, [&](TXScheme& s) { return s.SetTimeBase(static_cast<const char*>(GetNCTimeU(time))); });
}

extern "C" int mSetTimeStamp(int id, double time) {
    // The frame is read from the scheme at the moment of the call, so the stamp goes to whichever
    // frame is then current for writing. Use mReSetTimeStamp to name the frame instead.
    return txWithScheme(
        id, [&](TXScheme& s) { return s.ReSetTimeStamp(s.GetCurrentWriteFrame(), time); });
}

extern "C" int mReSetTimeStamp(int id, int32_t frame, double time) {
    return txWithScheme(id, [&](TXScheme& s) { return s.ReSetTimeStamp(frame, time); });
}

extern "C" int mSetTimeStampU(int id, int year, int month, int day, int hour, int minute,
                              double seconds, int zoneHours, int zoneMinutes) {
    double time = 0.0;
    // The calendar fields become a single number first, and the identifier is checked afterwards
    // in mSetTimeStamp. Both forms of stamp therefore follow the same path into the scheme.
    ConvertTimeU(year, month, day, hour, minute, seconds, zoneHours, zoneMinutes, &time);
    return mSetTimeStamp(id, time);
}

extern "C" int mReSetTimeStampU(int id, int32_t frame, int year, int month, int day, int hour,
                                int minute, double seconds, int zoneHours, int zoneMinutes) {
    double time = 0.0;
    ConvertTimeU(year, month, day, hour, minute, seconds, zoneHours, zoneMinutes, &time);
    return mReSetTimeStamp(id, frame, time);
}

extern "C" int mGetTimeBase(int id, char* unit, int* year, int* month, int* day, int* hour,
                            int* minute, double* seconds, int* zoneHours, int* zoneMinutes) {
    return txWithScheme(id, [&](TXScheme& s) {
        // The unit goes into a caller's buffer whose size is not passed, so it must have room for
        // the scheme's whole text.
        return s.GetTimeBase(unit, year, month, day, hour, minute, seconds, zoneHours, zoneMinutes);
    });
}

extern "C" int mGetTimeStamp(int id, double* time) {
    // The -1 is only a filler, because the true flag makes frameTime take the current read frame.
    return txWithScheme(id, [&](TXScheme& s) { return frameTime(s, -1, true, time); });
}

extern "C" int mGetTimeStampF(int id, int32_t frame, double* time) {
    // With the flag false, the caller's frame is used and the current read frame plays no part.
    return txWithScheme(id, [&](TXScheme& s) { return frameTime(s, frame, false, time); });
}

extern "C" int mGetTimeStampU(int id, int* year, int* month, int* day, int* hour, int* minute,
                              double* seconds, int* zoneHours, int* zoneMinutes) {
    return txWithScheme(id, [&](TXScheme& s) {
        return frameCalendarTime(s, -1, true, year, month, day, hour, minute, seconds, zoneHours,
                                 zoneMinutes);
    });
}

extern "C" int mGetTimeStampFU(int id, int32_t frame, int* year, int* month, int* day, int* hour,
                               int* minute, double* seconds, int* zoneHours, int* zoneMinutes) {
    return txWithScheme(id, [&](TXScheme& s) {
        return frameCalendarTime(s, frame, false, year, month, day, hour, minute, seconds,
                                 zoneHours, zoneMinutes);
    });
}

extern "C" int mGetTimeChartSize(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.GetTimeChartSize(); });
}
extern "C" int mGetNumFrames(int id) {
    // The number of frames is the size of the time chart, so the two functions cannot disagree.
    return mGetTimeChartSize(id);
}

extern "C" int mGetTimeChart(int id, double* times) {
    return txWithScheme(id, [&](TXScheme& s) {
        if (!txPointerGiven(times, "times"))
            return -1;
        const int32_t frames = s.GetTimeChartSize();
        const double* chart = s.GetTimeChart();
        // A missing or empty chart gives -1 and leaves the caller's array as it was. Testing the
        // count also keeps a negative one from becoming a huge size in the copy below.
        if (chart == nullptr || frames <= 0)
            return -1;
        // Copies one double per frame: with 3 frames and 8-byte doubles that is 24 bytes. The
        // array must have room for as many values as mGetTimeChartSize reports, so callers need to
        // ask for that first.
        std::memcpy(times, chart, static_cast<size_t>(frames) * sizeof *times);
        return 1;
    });
}

extern "C" int mGetFrameID(int id, double time, int32_t* frame) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(frame, "frame") ? s.GetFrameID(time, frame) : -1;
    });
}

extern "C" int mGetFrameIDU(int id, int year, int month, int day, int hour, int minute,
                            double seconds, int zoneHours, int zoneMinutes, int32_t* frame) {
    double time = 0.0;
    ConvertTimeU(year, month, day, hour, minute, seconds, zoneHours, zoneMinutes, &time);
    // The null test on frame is made in mGetFrameID, so none is needed here.
    return mGetFrameID(id, time, frame);
}

extern "C" int mGetLastUpdateTime(int id, int* year, int* month, int* day, int* hour, int* minute,
                                  double* seconds, int* zoneHours, int* zoneMinutes) {
    return txWithScheme(id, [&](TXScheme& s) {
        // All fields are tested up front, so a null pointer gives -1 with none of the other fields
        // written.
        if (!calendarGiven(year, month, day, hour, minute, seconds, zoneHours, zoneMinutes))
            return -1;
        ConvertUTime(s.GetLastUpdateTime(), year, month, day, hour, minute, seconds, zoneHours,
                     zoneMinutes);
        return 1;
    });
}

extern "C" int mGetModelRunning(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.GetModelRunning(); });
}
extern "C" int mBeginModelling(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.BeginModelling(); });
}
extern "C" int mEndModelling(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.EndModelling(); });
}

extern "C" int mStartFrameW(int id) {
    // The four functions that start a frame share StartFrameWrite and differ only in what the
    // caller supplies: -1 stands in when no frame is given, and zeros when no sizes are given.
    return txWithScheme(id, [](TXScheme& s) { return s.StartFrameWrite(-1, 0, 0, 0); });
}
extern "C" int mStartFrameWF(int id, int32_t frame) {
    return txWithScheme(id, [&](TXScheme& s) { return s.StartFrameWrite(frame, 0, 0, 0); });
}
extern "C" int mStartFrameWCust(int id, int32_t nx, int32_t ny, int32_t nz) {
    return txWithScheme(id, [&](TXScheme& s) { return s.StartFrameWrite(-1, nx, ny, nz); });
}
extern "C" int mStartFrameWCustF(int id, int32_t frame, int32_t nx, int32_t ny, int32_t nz) {
    return txWithScheme(id, [&](TXScheme& s) { return s.StartFrameWrite(frame, nx, ny, nz); });
}
extern "C" int mEndCurrentFrameW(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.EndCurrentFrame(); });
}

extern "C" int mSetReadFrame(int id, int32_t frame) {
    // The second argument is the same 2 that mReadNextFrame passes; change both together if
    // stepping and direct selection are to behave alike.
    return txWithScheme(id, [&](TXScheme& s) { return s.ReadFrame(frame, 2); });
}
extern "C" int mReadNextFrame(int id) {
    // The next frame is worked out from the scheme's current read frame: from frame 4 it asks for
    // 5. No upper limit is tested here, so a caller looping over frames depends on the result of
    // ReadFrame to know when to stop.
    return txWithScheme(id,
                        [](TXScheme& s) { return s.ReadFrame(s.GetCurrentReadFrame() + 1, 2); });
}

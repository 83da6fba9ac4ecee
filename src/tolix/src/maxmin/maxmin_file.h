#pragma once

// What the max/min code of both file layouts and of the frame updates
// shares: a variable's global extremes, kept as float attributes of the
// max/min file; its pair of per-point records "%s-max" and "%s-min"; the
// header entry's note of where the max/min file lives; and the range of
// frames one pass covers.

#include <cstdint>

#include "tolix/markers.h"
#include "tolix/typed_variables.h"

class TXScheme;
class TXVar_c;

namespace txmaxmin {

// One float global attribute; false, with `value` left as it was, when it
// is missing or not a single float.  netCDF is kept quiet.
bool readGlobal(int ncid, const char* attribute, float& value);

// One float global attribute, or the fallback when it is missing.
float globalOr(int ncid, const char* attribute, float fallback);

// Writes a variable's global maximum and minimum attributes into file `to`
// with the values file `from` holds (TXNoMaxYet and TXNoMinYet where it holds none);
// the maximum written.  `from` may be `to`.
float carryGlobalExtremes(int from, int to, TXVar_c* variable);

// What a variable asked for max/min records gets first.  Only scalars and
// vectors have them: one of those has its global extremes carried within
// file `ncid` and is marked as having them (Carried, with the maximum in
// `high`).  Another kind is Skipped when every variable is asked for, and
// Refused when it is asked for by itself.
enum class RecordStart { Carried, Skipped, Refused };
RecordStart startRecord(int ncid, TXVar_c* variable, bool everyVariable, float& high);

// Pushes the refusal of a variable that has no max/min records onto the
// scheme's error stack; -1.
int refuseRecordKind(TXScheme& scheme);

// The ids of a variable's two records in the file, -1 for one not there.
void findRecordPair(int ncid, TXVar_c* variable, int& maxId, int& minId);

// Defines whichever of the variable's records is missing (id below 0) over
// the dimensions given: the maximum's fill value is the storage type's
// smallest value, the minimum's its largest.  A packed variable's records
// get its packing attributes, so that outside readers unpack them alike.
// The file is in define mode.  False when a record cannot be defined.
bool defineRecordPair(int ncid, TXVar_c* variable, int ndims, const int* dims, int& maxId,
                      int& minId);

// Writes the max/min file's path id into the data set's header entry,
// entering define mode for it when the header is not there already; false
// when it cannot be written.
bool writePathId(int headerFileID, int entryID, const short* pathId);

// Brings first..last within the frames there are (`last` TXLastIndex for the
// latest frame); false when there are none.
bool clampFrameRange(int32_t frames, int32_t& first, int32_t& last);

} // namespace txmaxmin

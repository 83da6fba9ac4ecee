#pragma once

// Conversion of the text of one value into a slot of a value array, for the
// readers that fill arrays of netCDF-typed values.

// Stores text in a slot of GetVarTypeSize(type) bytes: numbers as
// ConvertStringToType converts them; for type 2 the slot is one character, so
// only a text of at most one character fits (an empty text stores a zero
// byte).  False, with the slot untouched, for a text that does not fit or an
// unknown type.
bool StoreValueInSlot(const char* text, int type, void* slot);

// True for the netCDF types 1 to 6.
bool IsKnownValueType(int type);

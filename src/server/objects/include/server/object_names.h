#pragma once

#include <cstdint>

// The names of the live data objects: one server-wide set, so that no two
// objects share a name. An object registers its name when it is made and
// removes it when it goes; the slicer reserves the names of slices it is
// about to build; the front end asks whether a name is free (command 45).
// Names count on their first 256 characters only. Main thread only.

// Size of a stored name, and of the names the link carries.
inline constexpr int kObjectNameSize = 256;
// The characters of a slice's, an isosurface's or a particle set's name that a loaded scene
// keeps.
inline constexpr int kLoadedObjectNameLength = 252;

// The registry's hash: 0 for null, 1 for the empty name; else h = 1 and, for
// each character c (signed) of the first 256, h = (h * c) rem 127 + 1. The
// bucket is the absolute value modulo 128.
int ONR_Hash(const char* name);
// True (1) when both names are given and equal in their first 256 characters.
int ONR_Compare(const char* a, const char* b);

// Adds the name (null counts as empty): 1 when added, 0 when it was already
// there. When memory for the registry or the name cannot be had, the failure
// goes to the messages window and the answer is 1 with nothing recorded.
int ONR_RegisterObjectName(const char* name);
// 1 when the name (null counts as empty) is not registered, else 0.
int ONR_IsObjectNameUnique(const char* name);
// Removes the name when it is registered; otherwise nothing.
void ONR_UnregisterObjectName(const char* name);

// Command 45: answers at once with back-message 23 {name, free flag, request
// word}.
void ONR_AnswerNameCheck(const char* name, int32_t requestWord);

// Registered names; for tests.
int ONR_NameCount();
// Forgets every name of the objects in use.
void ONR_Reset();

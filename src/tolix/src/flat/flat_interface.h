#pragma once

// What the flat functions share: looking up an identifier with its check,
// refusing null outputs, and keeping exceptions from reaching a C caller.

#include <exception>
#include <new>

#include "ssclib/ss_error.h"
#include "tolix/text_sizes.h"

class TXDataSet;
class TXScheme;

// The data set of an identifier, or null after "DataSet ID %d is invalid."
// has gone to the error text.
TXDataSet* txCheckedDataSet(int id);
// The scheme of an identifier, or null after "Scheme ID %d is invalid.".
TXScheme* txCheckedScheme(int id);

// False, with "NULL pointer passed for the %s." in the error text, when an
// output or input the caller must provide is null.
bool txPointerGiven(const void* pointer, const char* what);

// Longest units a scheme keeps whole (its other texts: TXNameLength).
inline constexpr int TXUnitsLimit = 30;

// False, with "The %s is longer than %d characters." in the error text, when
// the text (null counts as fitting) is longer than `limit` characters: a
// scheme would otherwise keep it cut.
bool txTextFits(const char* text, int limit, const char* what);

// Runs a flat function's body; an exception that would otherwise cross into
// a C caller (memory exhausted, a container error) gives `failure` instead.
template <class Result, class Body> Result txGuarded(Result failure, Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return failure;
    } catch (const ssError&) {
        return failure;
    } catch (const std::exception&) {
        return failure;
    }
}

#pragma once

// How the scheme-level flat functions reach their scheme: the identifier is
// checked (every function checks it, so that a stale or unknown identifier
// gives -1 and its message instead of reaching a freed object), a function of
// one kind also checks the scheme's kind, and exceptions stay inside.

#include <cstdint>
#include <initializer_list>

#include "errors/global_error_text.h"
#include "flat/flat_interface.h"
#include "tolix/scheme.h"

// The scheme of an identifier when it is of kind Kind; null after "Scheme ID
// %d is invalid." or "Scheme ID %d is not a %s scheme." went to the error text.
template <class Kind> Kind* txCheckedKind(int id, const char* kindName) {
    TXScheme* scheme = txCheckedScheme(id);
    if (scheme == nullptr)
        return nullptr;
    auto* kind = dynamic_cast<Kind*>(scheme);
    if (kind == nullptr)
        txFormatGlobalError(126, "Scheme ID %d is not a %s scheme.", id, kindName);
    return kind;
}

// Runs `call` on the scheme of kind Kind (TXScheme: any scheme); `failure`
// for a bad identifier, a scheme of another kind or an exception.
template <class Kind = TXScheme, class Result = int, class Call>
Result txWithKind(int id, const char* kindName, Result failure, Call call) {
    Kind* scheme = txCheckedKind<Kind>(id, kindName);
    if (scheme == nullptr)
        return failure;
    return txGuarded(failure, [&]() -> Result { return static_cast<Result>(call(*scheme)); });
}

// The common case: an int function of any scheme.
template <class Call> int txWithScheme(int id, Call call) {
    return txWithKind<TXScheme, int>(id, "", -1, call);
}

// A text function of any scheme: null on failure.
template <class Call> const char* txSchemeText(int id, Call call) {
    return txWithKind<TXScheme, const char*>(id, "", nullptr, call);
}

// False, with the message of the first null one, unless every pointer is
// given; `what` names them in order.
inline bool txAllGiven(std::initializer_list<const void*> pointers, const char* what) {
    for (const void* pointer : pointers)
        if (!txPointerGiven(pointer, what))
            return false;
    return true;
}

#pragma once

// How a data set's scheme records are looked up and how they hold their open
// scheme objects, for the data set's sources.

#include <cstddef>
#include <memory>
#include <vector>

#include "tolix/data_set.h"
#include "tolix/scheme.h"

// The record of scheme `number` among the `count` schemes of the header;
// null for a number outside them or whose record is missing.
inline TXSchemeInfo_c* txSchemeRecord(const std::vector<std::unique_ptr<TXSchemeInfo_c>>& table,
                                      int count, int number) {
    if (number < 0 || number >= count || number >= static_cast<int>(table.size()))
        return nullptr;
    return table[static_cast<size_t>(number)].get();
}

// An open scheme object taken out of its record, and whether the data set
// built it (and so deletes it).
struct TXTakenScheme {
    TXScheme* scheme;
    bool owned;
};

// Takes the open scheme object out of its record: the record no longer holds
// or owns it.
inline TXTakenScheme txTakeOpenScheme(TXSchemeInfo_c& record) {
    const TXTakenScheme taken{record.openScheme, record.ownsScheme};
    record.openScheme = nullptr;
    record.ownsScheme = false;
    return taken;
}

// A scheme object the data set built for the record and has just opened or
// created: kept when it came out valid; otherwise taken out of the record
// again (when the record still holds it) and deleted.
inline TXScheme* txKeepIfValid(TXSchemeInfo_c& record, TXScheme* scheme) {
    if (scheme->Is_Valid() == 1)
        return scheme;
    if (record.openScheme == scheme)
        txTakeOpenScheme(record);
    delete scheme;
    return nullptr;
}

#pragma once

#include "server/memory_manager.h"

#include "ssclib/ss_string.h"

#include <cstdint>

// The base of every item of the server that carries a program-wide id: data
// files, data classes, data sets and their variables, data objects,
// operators, colour blocks, colour bars and tools. Every constructor takes
// the counter's current value as the item's id and then increments it; the
// counter starts at 0 when the server starts and is never reset, so an id
// names one item of any of these kinds for the whole run and is never reused.
// Items are allocated through the server's accounted memory.
class IdObject_c : public MLAllocated {
public:
    // The next id; the second id is -1 and the name is empty (no text).
    IdObject_c();
    // The next id, the second id -1, and a copy of the name (null: no text).
    explicit IdObject_c(const char* name);
    IdObject_c(const ssString& name);
    virtual ~IdObject_c();
    IdObject_c(const IdObject_c&) = delete;
    IdObject_c& operator=(const IdObject_c&) = delete;

    int32_t GetId() const { return id_; }
    // A second int for the derived kinds' own use (a data file keeps the
    // front end's id of the file here); -1 unless they set it.
    int32_t GetSecondId() const { return secondId_; }
    void SetSecondId(int32_t value) { secondId_ = value; }
    const ssString& GetName() const { return name_; }
    // The name's text, or an empty text when it has none.
    const char* GetNameText() const;
    void SetName(const char* name) { name_ = name; }

    // The id the next item will take; nothing is taken.
    static int32_t PeekNextId();

private:
    int32_t id_;
    int32_t secondId_ = -1;
    ssString name_;
};

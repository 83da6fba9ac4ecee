/*
 * Keeps the set of object names of the current ObjectModel, so that a new name can be checked for
 * uniqueness. The hash table is made at the first registration and dropped by ONR_Reset; before
 * that, every name counts as unique. Each entry owns its key, a fixed-size copy of the name, and
 * nameCount follows the additions and removals.
 */
#include "server/object_names.h"

#include "server/memory_manager.h"
#include "server/message_output.h"
#include "server/object_model.h"
#include "server/program_name.h"
#include "server/server_link.h"

#include "link/back_messages.h"
#include "ssclib/hash_table.h"
#include "ssclib/ss_error.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int kBuckets = 128;

const char* Name() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

const char* OrEmpty(const char* name) {
    return name ? name : "";
}

int HashKey(const void* key) {
    return ONR_Hash(static_cast<const char*>(key));
}

int MatchKey(const void* entryKey, const void* key) {
    return ONR_Compare(static_cast<const char*>(entryKey), static_cast<const char*>(key));
}

void ReleaseKey(void* key) {
    MLfree(key);
}

// Lookups use the caller's text as the key: every use of a key reads at most
// its first 256 characters.
HashTableEntry* Find(const char* name) {
    ObjectModel& objects = ObjectModel::Current();
    if (objects.names == nullptr)
        return nullptr;
    // The cast is needed because the table item takes a non-const key. The key is only read during
    // the lookup, and a null name is looked up as the empty one.
    HashTableItem item{const_cast<char*>(OrEmpty(name)), nullptr};
    return HashTableLookup(objects.names, &item, HashTableFind);
}

} // namespace

// Folds the characters into a small number. "A" (65) gives 1 * 65 % 127 + 1 = 66, and "AB" goes on
// to 66 * 66 % 127 + 1 = 39. It reads no further than ONR_Compare does, so names equal there also
// hash alike.
int ONR_Hash(const char* name) {
    if (name == nullptr)
        return 0;
    if (name[0] == '\0')
        return 1;
    int h = 1;
    for (int i = 0; i < kObjectNameSize && name[i] != '\0'; ++i) {
        // The explicit signed char gives the same hash whether plain char is signed or not.
        const int c = static_cast<signed char>(name[i]);
        h = (h * c) % 127 + 1;
    }
    return h;
}

// A null name equals nothing, not even another null. Names that differ only after kObjectNameSize
// characters count as equal.
int ONR_Compare(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strncmp(a, b, kObjectNameSize) == 0;
}

// Returns 0 only if the name was already registered. The result is 1 for a new name, but also when
// memory runs out, so 1 does not prove that the name is in the table.
int ONR_RegisterObjectName(const char* name) {
    ObjectModel& objects = ObjectModel::Current();
    if (objects.names == nullptr) {
        objects.names = HashTableCreate(kBuckets, HashKey, MatchKey);
        if (objects.names == nullptr) {
            msgprintf(0, 0,
                      "%s: ONR_RegisterObjectName: Unable to alloc hash table\n Errors may occur\n",
                      Name());
            return 1;
        }
    }
    char* key = nullptr;
    // Both kinds of allocation failure are turned into a null key, so that they end in a message
    // and not in an exception.
    try {
        key = static_cast<char*>(MLmalloc(kObjectNameSize, __FILE__, __LINE__));
    } catch (const ssError&) {
        key = nullptr;
    } catch (const std::bad_alloc&) {
        key = nullptr;
    }
    if (key == nullptr) {
        msgprintf(
            0, 0,
            "%s: ONR_RegisterObjectName: Unable to allocate space for Key\n Errors may occur\n",
            Name());
        return 1;
    }
    // A name of 256 characters or more fills the key without a terminator;
    // the hash and the comparison never read past it.
    std::strncpy(key, OrEmpty(name), kObjectNameSize);
    HashTableItem item{key, nullptr};
    if (HashTableLookup(objects.names, &item, HashTableAddNew) == nullptr) {
        // A null result means either a duplicate or a failed insertion, and a second lookup tells
        // which. It has to come before the key is freed, since it searches by that key.
        const bool present = Find(key) != nullptr;
        MLfree(key);
        if (present)
            return 0;
        msgprintf(
            0, 0,
            "%s: ONR_RegisterObjectName: Unable to allocate space for Key\n Errors may occur\n",
            Name());
        return 1;
    }
    // From here on the table owns the key, and ReleaseKey frees it.
    ++objects.nameCount;
    return 1;
}

int ONR_IsObjectNameUnique(const char* name) {
    return Find(name) == nullptr ? 1 : 0;
}

void ONR_UnregisterObjectName(const char* name) {
    ObjectModel& objects = ObjectModel::Current();
    if (objects.names == nullptr)
        return;
    HashTableItem item{const_cast<char*>(OrEmpty(name)), nullptr};
    // ReleaseKey frees the table's own copy, not the caller's text. The count drops only if an
    // entry was really removed.
    if (HashTableRemove(objects.names, &item, ReleaseKey, nullptr) == 1)
        --objects.nameCount;
}

// The request word is sent back unchanged, so the asker can match the reply to its question.
void ONR_AnswerNameCheck(const char* name, int32_t requestWord) {
    NameCheckReplyMsg reply;
    reply.name = OrEmpty(name);
    reply.unique = ONR_IsObjectNameUnique(name);
    reply.requestWord = requestWord;
    SndBackMsg(reply);
}

int ONR_NameCount() {
    return ObjectModel::Current().nameCount;
}

void ONR_Reset() {
    ObjectModel& objects = ObjectModel::Current();
    if (objects.names == nullptr)
        return;
    // The entries and their keys go first, while the table still leads to them, and then the table
    // itself. The null pointer makes the next registration build a new table.
    HashTableClear(objects.names, ReleaseKey, nullptr);
    std::free(objects.names);
    objects.names = nullptr;
    objects.nameCount = 0;
}

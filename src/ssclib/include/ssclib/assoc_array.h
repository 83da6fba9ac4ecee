#pragma once

#include "ssclib/ss_error.h"
#include "ssclib/ss_list.h"
#include "ssclib/ss_string.h"

#include <cstdint>
#include <memory>
#include <new>

// Where the table's errors say they were raised.
inline constexpr const char* ssAssocArraySource = "ssClib\\ssAssocArray";
inline constexpr int ssNoSuchEntryLine = 170;
inline constexpr int ssInvalidAllocLine = 278;

// Bucket of an unsigned integer key: key mod n.
inline int ssAssocBucket(unsigned int key, int bucketCount) {
    return static_cast<int>(key % static_cast<unsigned int>(bucketCount));
}

// Bucket of a string key (ssHashString).
inline int ssAssocBucket(const ssString& key, int bucketCount) {
    return ssHashString(key, bucketCount);
}

// Bucket of a key of three integers: |a + b + c| mod n, the sum taken modulo
// 2^32 and its magnitude as an unsigned value.
inline int ssHashIntTriple(int a, int b, int c, int bucketCount) {
    const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b) +
                                             static_cast<uint32_t>(c));
    const uint32_t magnitude =
        sum < 0 ? 0u - static_cast<uint32_t>(sum) : static_cast<uint32_t>(sum);
    return static_cast<int>(magnitude % static_cast<uint32_t>(bucketCount));
}

// How a table finds a key's bucket and tells keys apart. Key types of other
// components provide an ssAssocBucket overload beside their type (found by
// argument-dependent lookup) and operator==.
template <class K> struct ssAssocKeyTraits {
    static int Bucket(const K& key, int bucketCount) { return ssAssocBucket(key, bucketCount); }
    static bool Equal(const K& a, const K& b) { return a == b; }
};

// String keys compare by their text (ssStrCmp), not by address.
template <> struct ssAssocKeyTraits<ssString> {
    static int Bucket(const ssString& key, int bucketCount) {
        return ssHashString(key, bucketCount);
    }
    static bool Equal(const ssString& a, const ssString& b) { return ssStrCmp(a, b) == 0; }
};

template <class K, class V> struct ssAssocArrayEntry {
    K key;
    V value;
};

template <class K, class V> class ssAssocArray;

// The result of indexing a table: the table and a copy of the key.
template <class K, class V> class ssAssocArrayRef {
public:
    ssAssocArrayRef(ssAssocArray<K, V>* table, const K& key) : table_(table), key_(key) {}
    ssAssocArrayRef(const ssAssocArrayRef&) = default;
    // Assigning one reference to another would rebind instead of storing a
    // value; take the value with GetValue.
    ssAssocArrayRef& operator=(const ssAssocArrayRef&) = delete;

    // A copy of the value stored under the key; ssNoSuchEntry when there is
    // none.
    V GetValue() const {
        ssAssocArrayEntry<K, V>* entry = table_->FindEntry(key_);
        if (entry == nullptr)
            throw ssNoSuchEntry(ssAssocArraySource, ssNoSuchEntryLine);
        return entry->value;
    }

    // Stores the value under the key: an existing entry takes it, otherwise a
    // new entry goes to the front of the key's bucket. Returns a copy of the
    // stored value.
    V operator=(const V& value) {
        ssAssocArrayEntry<K, V>* entry = table_->FindEntry(key_);
        if (entry != nullptr) {
            entry->value = value;
            return entry->value;
        }
        table_->BucketOf(key_).InsertFirst(ssAssocArrayEntry<K, V>{key_, value});
        return value;
    }

    const K& Key() const { return key_; }

private:
    ssAssocArray<K, V>* table_;
    K key_;
};

// A hash table of a fixed number of buckets, each an ssList of {key, value}
// entries. The table keeps no total count.
template <class K, class V> class ssAssocArray {
public:
    using Entry = ssAssocArrayEntry<K, V>;
    using Bucket = ssList<Entry>;

    // Raises ssInvalidAlloc when the buckets cannot be allocated (or the
    // count is not positive).
    explicit ssAssocArray(int bucketCount) : count_(bucketCount) {
        if (bucketCount > 0)
            buckets_.reset(new (std::nothrow) Bucket[bucketCount]);
        if (!buckets_)
            throw ssInvalidAlloc(ssAssocArraySource, ssInvalidAllocLine);
    }
    ssAssocArray(const ssAssocArray&) = delete;
    ssAssocArray& operator=(const ssAssocArray&) = delete;

    ssAssocArrayRef<K, V> operator[](const K& key) { return ssAssocArrayRef<K, V>(this, key); }

    // The first entry of the key's bucket with an equal key, or null.
    Entry* FindEntry(const K& key) {
        ssListIterator<Entry> it(BucketOf(key));
        while (Entry* entry = it.Next()) {
            if (ssAssocKeyTraits<K>::Equal(entry->key, key))
                return entry;
        }
        return nullptr;
    }

    // Deletes every entry with the key.
    void Remove(const K& key) {
        ssListIterator<Entry> it(BucketOf(key));
        while (Entry* entry = it.Next()) {
            if (ssAssocKeyTraits<K>::Equal(entry->key, key))
                it.Delete();
        }
    }

    int BucketCount() const { return count_; }
    int BucketIndex(const K& key) const { return ssAssocKeyTraits<K>::Bucket(key, count_); }
    Bucket& BucketOf(const K& key) { return buckets_[BucketIndex(key)]; }
    Bucket& BucketAt(int index) { return buckets_[index]; }

private:
    std::unique_ptr<Bucket[]> buckets_;
    int count_;
};

// Visits every entry of a table, bucket by bucket, each bucket from front to
// back; null after the last.
template <class K, class V> class ssAssocArrayIterator {
public:
    using Entry = ssAssocArrayEntry<K, V>;

    explicit ssAssocArrayIterator(ssAssocArray<K, V>& table) : table_(&table) {}

    Entry* Next() {
        while (true) {
            if (!list_) {
                while (bucket_ < table_->BucketCount() && table_->BucketAt(bucket_).Count() == 0)
                    ++bucket_;
                if (bucket_ >= table_->BucketCount())
                    return nullptr;
                list_.reset(new (std::nothrow) ssListIterator<Entry>(table_->BucketAt(bucket_)));
                if (!list_)
                    throw ssAssocArray_Alloc(ssAssocArraySource, __LINE__);
            }
            if (Entry* entry = list_->Next())
                return entry;
            list_.reset();
            ++bucket_;
        }
    }

private:
    ssAssocArray<K, V>* table_;
    int bucket_ = 0;
    std::unique_ptr<ssListIterator<Entry>> list_;
};

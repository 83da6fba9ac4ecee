#pragma once

#include "ssclib/ss_error.h"

#include <memory>
#include <new>

// Where the list's errors say they were raised.
inline constexpr const char* ssListSource = "ssClib\\ssList";

// Prints the message on the standard error stream and aborts: a list that is
// linked wrongly cannot be trusted any further.
[[noreturn]] void ssListAbort(const char* message);

template <class T> class ssListIterator;

// A doubly linked list between a head and a tail node. Each node owns a heap
// copy of its item.
template <class T> class ssList {
public:
    struct Node {
        T* item = nullptr;
        Node* prev = nullptr;
        Node* next = nullptr;
    };

    ssList() {
        head_.next = &tail_;
        tail_.prev = &head_;
    }
    ssList(const ssList&) = delete;
    ssList& operator=(const ssList&) = delete;
    ~ssList() { Clear(); }

    int Count() const { return count_; }

    // Adds a copy of the item after the head; returns the new count.
    int InsertFirst(const T& item) { return InsertBefore(head_.next, item); }
    // Adds a copy of the item before the tail; returns the new count.
    int Append(const T& item) { return InsertBefore(&tail_, item); }

    // The first and last items, or null on an empty list.
    T* First() const { return head_.next->item; }
    T* Last() const { return tail_.prev->item; }

    // Removes the first item; 1 when there was one, else 0.
    int RemoveFirst() {
        if (count_ == 0)
            return 0;
        ssListIterator<T> it(*this);
        it.Next();
        DoDelete(it);
        return 1;
    }

    // Destroys every item copy and node.
    void Clear() {
        Node* node = head_.next;
        while (node != &tail_ && node != nullptr) {
            Node* next = node->next;
            delete node->item;
            delete node;
            node = next;
        }
        head_.next = &tail_;
        tail_.prev = &head_;
        count_ = 0;
    }

    // Links node between after and before; returns the new count. Inserting
    // after the tail or before the head aborts.
    int DoInsert(Node* node, Node* after, Node* before) {
        if (after->next == nullptr)
            ssListAbort("ssList::DoInsert: Attempt to insert after end of list\n");
        if (before->prev == nullptr)
            ssListAbort("ssList::DoInsert: Attempt to insert before beginning of list\n");
        node->prev = after;
        node->next = before;
        after->next = node;
        before->prev = node;
        return ++count_;
    }

    // Deletes the iterator's current node (or, right after a deletion, the
    // saved neighbour in its direction); the iterator keeps the former
    // neighbours so that its next step continues from them.
    void DoDelete(ssListIterator<T>& it) {
        Node* node = it.current_;
        if (node == nullptr) {
            if (!it.resume_)
                return;
            node = it.direction_ == 0 ? it.savedNext_ : it.savedPrev_;
            if (node == nullptr || node == &head_ || node == &tail_)
                return;
        }
        if (node->next == nullptr)
            ssListAbort("ssList::DoDelete: Attempt to delete past end of list\n");
        if (node->prev == nullptr)
            ssListAbort("ssList::DoDelete: Attempt to delete past beginning of list\n");
        node->prev->next = node->next;
        node->next->prev = node->prev;
        it.current_ = nullptr;
        it.savedNext_ = node->next;
        it.savedPrev_ = node->prev;
        it.resume_ = 1;
        delete node->item;
        delete node;
        --count_;
    }

    Node* Head() { return &head_; }
    Node* Tail() { return &tail_; }

    // Adds a copy of the item before position; returns the new count. Raises
    // ssList_Alloc when the copy or its node cannot be allocated.
    int InsertBefore(Node* position, const T& item) {
        if (position->prev == nullptr)
            ssListAbort("ssList::DoInsert: Attempt to insert before beginning of list\n");
        std::unique_ptr<T> copy(new (std::nothrow) T(item));
        if (!copy)
            throw ssList_Alloc(ssListSource, __LINE__);
        Node* node = new (std::nothrow) Node;
        if (node == nullptr)
            throw ssList_Alloc(ssListSource, __LINE__);
        node->item = copy.release();
        return DoInsert(node, position->prev, position);
    }

private:
    Node head_;
    Node tail_;
    int count_ = 0;
};

// Walks an ssList forward (direction 0) or backward (1), optionally wrapping
// round from one end to the other.
template <class T> class ssListIterator {
public:
    using Node = typename ssList<T>::Node;

    explicit ssListIterator(ssList<T>& list, int direction = 0, int wrap = 0)
        : list_(&list), direction_(direction), wrap_(wrap) {}

    // Places the iterator on a node of its list.
    void SetCurrent(Node* node) {
        current_ = node;
        resume_ = 0;
    }
    Node* Current() const { return current_; }

    // Back to the state before the first step.
    void Reset() {
        current_ = nullptr;
        resume_ = 0;
        savedNext_ = nullptr;
        savedPrev_ = nullptr;
    }

    // The item of the current node, without moving; null on the head, the
    // tail or no node.
    T* Item() const { return current_ ? current_->item : nullptr; }

    // Moves one node in the iterator's direction and returns the item there,
    // or null on the head or the tail.
    T* Next() {
        Node* head = list_->Head();
        Node* tail = list_->Tail();
        if (current_ == nullptr) {
            if (resume_) {
                current_ = direction_ == 0 ? savedNext_ : savedPrev_;
                resume_ = 0;
            } else {
                current_ = direction_ == 0 ? head->next : tail->prev;
            }
        } else if (direction_ == 0) {
            if (current_ == tail) {
                if (wrap_)
                    current_ = head->next;
            } else {
                current_ = current_->next;
            }
        } else {
            if (current_ == head) {
                if (wrap_)
                    current_ = tail->prev;
            } else {
                current_ = current_->prev;
            }
        }
        return Item();
    }

    // Puts a copy of the item before the iterator's position: the current
    // node; right after a deletion the saved next node; otherwise the first
    // node going forward and the tail going backward. Returns the new count.
    int Insert(const T& item) {
        Node* position;
        if (current_ != nullptr) {
            position = current_ == list_->Head() ? list_->Head()->next : current_;
        } else if (resume_) {
            position = savedNext_ ? savedNext_ : list_->Tail();
        } else {
            position = direction_ == 0 ? list_->Head()->next : list_->Tail();
        }
        return list_->InsertBefore(position, item);
    }

    // Deletes the current node (see ssList::DoDelete).
    void Delete() { list_->DoDelete(*this); }

private:
    friend class ssList<T>;

    Node* current_ = nullptr;
    ssList<T>* list_;
    int resume_ = 0;
    Node* savedNext_ = nullptr;
    Node* savedPrev_ = nullptr;
    int direction_;
    int wrap_;
};

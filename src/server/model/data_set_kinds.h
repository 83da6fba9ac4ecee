#pragma once

// The loaded data sets of each kind (grids, gridded data, meshes, discrete
// and particle data), in the order they were made: a data set joins its
// kind's list in its constructor and leaves it in its destructor.

#include "server/data_model.h"

#include "ssclib/inf_array.h"

template <class T> ssInfArray<T*>& KindList() {
    return DataModel::Current().KindList<T>();
}

template <class T> void JoinKindList(T* item) {
    KindList<T>().Append(item);
}

template <class T> void LeaveKindList(T* item) {
    ssInfArray<T*>& list = KindList<T>();
    for (int i = 0; i < list.Count(); ++i) {
        if (list[i] == item) {
            list.RemoveAt(i);
            return;
        }
    }
}

// The first of the kind with that data-set id; null for a negative id or
// none.
template <class T> T* FindInKindList(int id) {
    if (id < 0)
        return nullptr;
    ssInfArray<T*>& list = KindList<T>();
    for (int i = 0; i < list.Count(); ++i)
        if (list[i]->GetId() == id)
            return list[i];
    return nullptr;
}

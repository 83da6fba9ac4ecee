#pragma once

// What the server tells of its objects and their operators, handed to the object window and the
// object records.

#include "link/back_messages.h"

#include <cstdint>
#include <string>

void ObjectAdded(const NewObjectMsg& message);                           // back-message 19
void ObjectRemoved(int32_t objectClass, int32_t objectId, int32_t word); // back-message 24
void OperatorStateChanged(const OperatorStateMsg& state);                // back-message 26
void OperatorRemoved(int32_t objectClass, int32_t objectId, int32_t kind,
                     int32_t operatorId); // back-message 27, sub-kind 1
void OperatorAdded(int32_t objectClass, int32_t objectId, int32_t kind, int32_t operatorId,
                   const std::string& name); // back-message 27, sub-kind 0
// Back-message 4, sub-kind 6: the server made the scaled colour block `blockId` for an
// operator, whose row keeps it from then on.
void OperatorColorBlockMsg(int32_t objectId, int32_t operatorId, int32_t blockId);

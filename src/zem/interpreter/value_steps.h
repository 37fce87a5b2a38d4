#pragma once

#include <span>
#include "types/operators/arithmetic.h"

#include "types/values/ZEMtype.h"

class ZEMthread;

// What an instruction does to its values, shared by the interpreter's slices and the native modules'
// slices, so that both give the same results.

namespace orbel {

/// `left` op= `right`, as the operator does it. False for a zero integer divisor: the operator has
/// reported it and left `left` as it was, and the method cannot go on.
bool combineChecked(Operation operation, ZEMtype& left, const ZEMtype& right);

/// `destination` := `left` op `right`, through a copy, so that either operand may be the destination.
bool combineToCell(Operation operation, ZEMtype& destination, const ZEMtype& left, const ZEMtype& right);

/// Makes `destination` point at the element `key` of `container`, which is added when `forWrite` is set.
/// False when the container holds no elements; `destination` is then released.
bool pointToElement(ZEMtype& destination, ZEMtype& container, const ZEMtype& key, bool forWrite);

/// Starts the iteration over the members of a set. False when `container` is no set.
bool rewindMembers(ZEMtype& container);

/// CALL_METHOD once the thread knows where to resume: starts the method in a new frame and ends the slice.
void callMethodAndYield(ZEMthread& thread, const ZEMtype& method, const ZEMtype& arguments);

/// The same with the arguments as they are, which the called method takes over.
void callMethodAndYield(ZEMthread& thread, const ZEMtype& method, std::span<ZEMtype> arguments);

/// SEND once the thread knows where to resume: yields the slice, or with `awaitReply` suspends the thread
/// unless the reply came already or the send failed.
void sendAndWait(ZEMthread& thread, bool awaitReply, const ZEMtype& method, const ZEMtype& arguments,
                 const ZEMtype& destination, const ZEMtype& replyTo);

/// The same with the arguments as they are, which the message takes over.
void sendAndWait(ZEMthread& thread, bool awaitReply, const ZEMtype& method, std::span<ZEMtype> arguments,
                 const ZEMtype& destination, const ZEMtype& replyTo);

}  // namespace orbel

#pragma once

// Descriptors, which language code holds by ID. They do not block: a transfer that cannot proceed says
// so, and the thread then waits with waitForRead or waitForWrite. An unknown ID, an argument of the wrong
// kind and a failed operation all give int32 -1.
//
// None of these is registered; a program that wants them registers them, and the socket schemes.

class ZEMthread;
class ZEMtype;

/// The ID of the descriptor that a URL opens. For a thread that is not privileged it raises
/// "notAuthorized". This and acceptConnection leave a failure's error number in `threadErrorCode`.
int openDescriptor(ZEMthread* thread, ZEMtype& result, const ZEMtype& url);
int acceptConnection(ZEMthread* thread, ZEMtype& result, const ZEMtype& id);

/// The operating system's number.
int getIOhandle(ZEMthread* thread, ZEMtype& result, const ZEMtype& id);

/// Closes the ZEMdirection bits of `directions`; with the last one the ID is gone. Threads that wait in
/// those of them that `flags` also has are ended, and so are all that wait on a descriptor that is gone.
int closeIO(ZEMthread* thread, ZEMtype& result, const ZEMtype& id, const ZEMtype& flags,
            const ZEMtype& directions);

/// A string of up to `count` bytes (nil or -1: 65536), the empty one when none have come yet, or nil at the
/// end of the data. With a `bufferSize` other than 0 the bytes are read straight into the result.
int readBytes(ZEMthread* thread, ZEMtype& result, const ZEMtype& id, const ZEMtype& count,
              const ZEMtype& bufferSize);

/// [data, sender's address].
int receiveDatagram(ZEMthread* thread, ZEMtype& result, const ZEMtype& id, const ZEMtype& bufferSize);

// These give the uint64 number of bytes taken, which may be fewer than offered.
int writeBytes(ZEMthread* thread, ZEMtype& result, const ZEMtype& id, const ZEMtype& data);
int sendDatagram(ZEMthread* thread, ZEMtype& result, const ZEMtype& id, const ZEMtype& data,
                 const ZEMtype& address);

/// Writes the strings at indexes 1 and up, less their first `skip` bytes. Int32 0 when nothing is left.
int writeVectorOfBytes(ZEMthread* thread, ZEMtype& result, const ZEMtype& id, const ZEMtype& skip,
                       const ZEMtype& strings);

int seekToOffset(ZEMthread* thread, ZEMtype& result, const ZEMtype& id, const ZEMtype& offset);

/// Suspend the thread until the descriptor is ready. With `release` 1, other threads may run on its object
/// from then on.
int waitForRead(ZEMthread* thread, ZEMtype& result, const ZEMtype& id, const ZEMtype& release);
int waitForWrite(ZEMthread* thread, ZEMtype& result, const ZEMtype& id, const ZEMtype& release);

/// The address text, which is empty when there is none.
int getLocalAddress(ZEMthread* thread, ZEMtype& result, const ZEMtype& id);
int getPeerAddress(ZEMthread* thread, ZEMtype& result, const ZEMtype& id);

int getPendingError(ZEMthread* thread, ZEMtype& result, const ZEMtype& id);

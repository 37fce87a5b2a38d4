#pragma once

namespace orbel {

/// The send and the receive buffer of every stream socket; the system keeps twice this for its own
/// accounting.
inline constexpr int kSocketBufferBytes = 16384;

/// Switches an option of the socket level on, if the socket has it.
void enableSocketOption(int fd, int option);

/// Gives a stream socket its fixed buffer sizes. This must precede `connect` or `listen`: TCP settles its
/// window in the handshake, and receives many times slower into a buffer that shrank afterwards.
void setBufferSizes(int fd);

/// A failure is reported on standard error and leaves the socket blocking.
void makeNonBlocking(int fd);

/// Reads and clears the socket's pending error; -1 when it cannot be read.
int takeSocketError(int fd);

}  // namespace orbel

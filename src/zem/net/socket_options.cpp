#include "zem/net/socket_options.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <cstdio>
#include <initializer_list>

namespace orbel {

void enableSocketOption(int fd, int option) {
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, option, &on, sizeof on);
}

void setBufferSizes(int fd) {
  for (const int option : {SO_SNDBUF, SO_RCVBUF})
    setsockopt(fd, SOL_SOCKET, option, &kSocketBufferBytes, sizeof kSocketBufferBytes);
}

void makeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) std::perror("fcntl NONBLOCK");
}

int takeSocketError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 ? error : -1;
}

}  // namespace orbel

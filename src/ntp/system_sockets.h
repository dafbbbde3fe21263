#pragma once

// The system's socket headers, for the socket layer's own source files only.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "error/error.h"

namespace kestrave {

#ifdef _WIN32
using NativeSocket = SOCKET;
#else
using NativeSocket = int;
#endif

// True once the platform's socket library can be used (Winsock must be started
// once per process; elsewhere always true).
bool sockets_ready();

// The last socket error of this thread (errno, or WSAGetLastError on Windows).
Error last_socket_error();

}  // namespace kestrave

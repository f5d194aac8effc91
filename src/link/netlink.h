// The lines to a serial server over TCP: socket://HOST:PORT carries the bytes as they are (the
// server holds the line's settings), rfc2217://HOST:PORT speaks Telnet with the Com Port
// Control option, sets the server's line to the port's settings itself and asks the server to
// tell of the bytes its line spoiled, which fail a receive as a local line's marked byte does.
#pragma once

#include <string>

#include "link/link.h"

// A line's name taken apart: HOST is a name, an IPv4 address or an IPv6 address in brackets.
struct NetAddress {
    bool telnet;  // rfc2217://
    std::string host, port;
};

// True when `device` names a line to a serial server (socket:// or rfc2217://), whether or
// not the rest of the name is well formed.
bool isNetLine(const char* device);
// Takes a socket:// or rfc2217:// name apart; false when it is not SCHEME://HOST:PORT with a
// port from 1 to 65535.
bool parseNetAddress(const char* device, NetAddress& out);
// The link of the kind `device` names (isNetLine): one for socket://, one for rfc2217://.
Link& netLink(const char* device);

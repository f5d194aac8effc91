// The line to the target as the facade and the handshake see it: one kind of line behind one
// interface, installed at run time. The kind the line's name chooses is the default (a local
// serial device, or a serial server's socket:// or rfc2217:// line); a test installs a
// scripted target instead.
#pragma once

#include <cstdint>
#include <string>

#include "link/conf.h"
#include "platform/serial.h"

using platform::ModemLine;

class Link {
  public:
    virtual ~Link() = default;
    // Opens the line that port names, with its settings and nothing unread (programmed afresh
    // when it is open already); false when it cannot be used, and why() says why (every
    // exchange then fails until a later opening works).
    virtual bool open(const COM_PORT_TYPE& port) = 0;
    // Why the line could not be opened, or why it was lost; "" when nothing failed.
    virtual const char* why() const = 0;
    // Receives nBytes into buf within waitSec seconds from the call's start (the line is looked
    // at at least once); 1 when all came, 0 otherwise (bytes that came stay in buf), -1 at once
    // when a byte arrived with a parity or framing error (it is taken; those before it stay in
    // buf). nBytes 0 or less gives 1 at once.
    virtual std::int16_t receive(void* buf, std::int16_t nBytes, float waitSec) = 0;
    // Sends nBytes from buf; returns when all are with the line, or when they are not within a
    // second beyond their time on the line (the rest is dropped, so the exchange fails as
    // unanswered). nBytes 0 or less sends nothing.
    virtual void send(const void* buf, std::int16_t nBytes) = 0;
    // Raises (on) or drops modem line `which` of the open line, or starts or ends a break, and
    // returns once the line has done it; "" when done, else why it cannot (nothing changed). A
    // kind of line without modem lines says so, by default.
    virtual std::string setModemLine(ModemLine which, bool on);
    // Closes the line and lets it go; safe when it is not open. Async-signal-safe, so the way
    // out of a signal handler may close it.
    virtual void close() = 0;
};

// The installed link: the kind chosen for the line's name unless another was installed.
Link& installedLink();
// Installs `link` for the whole process (nullptr: the chosen kind again); returns the one
// installed before (nullptr when it was the chosen kind). Renews the line.
Link* setLink(Link* link);
// Chooses the kind of line for `device`: socket://HOST:PORT and rfc2217://HOST:PORT are lines
// to a serial server, every other name a local serial device (the kind until this is called).
// A kind that is no longer chosen is closed.
void chooseLineKind(const char* device);
// Tells that the line may now lead to another board (Init_IO opened it, a link was installed):
// lineGeneration() changes.
void renewLine();
// Changes at every renewLine(): what was learnt of the board behind the line holds while it
// stays the same.
std::uint32_t lineGeneration();

// The link facade: everything above the link reaches the line through these, and they reach
// the installed link (link.h).
#pragma once

#include <cstdint>
#include <string>

#include "frame/args.h"
#include "link/conf.h"

// Where the name of the line came from.
enum class LineSource { LineOption, Environment, PortOption, ConfigFile, Default };

// Fills com with the settings of the port that a's options, environment and configuration
// file choose (read_rs232_config at `debug`), its device the line they name; where that name
// came from.
LineSource choosePort(const ARGS* a, COM_PORT_TYPE* com, std::int16_t debug);
// What follows "...Exit: failed start-up handshake ...": the line the wake-up pattern went out
// on, where its name came from, and what to check; each line ends with a line end.
std::string wakeUpAdvice(const ARGS* a);

// Configures the port, chooses the kind of line by its device name and opens the installed
// link with its settings, then resets the board when a asks for it (a reset that fails is a
// fatal end with status 1, its failure named) and performs the start-up handshake (or, with
// NOLOAD, skips both and waits for a key unless QUIET or RPC). 1 = the link is ready, 0 = the
// handshake failed (the link stays open). A port with no device, or a line that cannot be
// opened, is a fatal end with status 1.
std::int16_t Init_IO(ARGS* a);
// Receives nBytes into buf within waitSec seconds overall; 1 when all came, 0 otherwise
// (bytes that did come stay in buf), negative at once when a byte arrived with a parity or
// framing error. nBytes 0 gives 1 at once.
std::int16_t GetData(void* buf, std::int16_t nBytes, float waitSec);
// Sends nBytes from buf; returns when all are with the line (bounded: a line that will not
// take them makes the next receive fail as unanswered).
void PutData(const void* buf, std::int16_t nBytes);
// Closes the line and lets it go; safe to call when it is not open, and from a signal handler.
// `flag` is unused.
void Reset_IO(std::int16_t flag);

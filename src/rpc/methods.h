// The methods of the program face, one a board operation: each reads its parameters, and
// only when all are good calls the board and answers with the result or the error.
#pragma once

#include <cstdint>
#include <variant>

#include "frame/records.h"
#include "rpc/output.h"
#include "rpc/protocol.h"

namespace rpc {

// What the face keeps from one request to the next.
struct Session {
    MEM_MAP map{};        // the memory map, seeded from the board's status at start-up
    OFP_STATUS status{};  // the board's status record as last read
    std::int16_t debug = -1;
};

// A method's answer: its result, or its error.
using Outcome = std::variant<Json, Error>;

// Carries out `request` on `session`'s board; its progress notifications go to `output`
// when its params ask for them. An unknown method, or parameters it does not take, send
// nothing to the board.
Outcome carryOut(const Request& request, Session& session, Output& output);

}  // namespace rpc

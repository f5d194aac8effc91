// The JSON-RPC 2.0 envelope of the program face: a line read as requests, the error objects
// with their codes and kinds, and the response and notification objects written back.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "board/operations.h"

namespace rpc {

// Members keep the order they are written in, so a response reads "jsonrpc", "id", "result".
using Json = nlohmann::ordered_json;

// The longest line taken as a request; a longer one is a parse error, skipped whole.
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

// The standard codes, and the first of quendar's own (one a failure kind, downwards).
enum ErrorCode : int {
    kParseError = -32700,
    kInvalidRequest = -32600,
    kMethodNotFound = -32601,
    kInvalidParams = -32602,
    kVerifyFailed = -32011,
};

// A JSON-RPC error object: its code, its message and its data (an object with "kind").
struct Error {
    int code = 0;
    std::string message;
    Json data = Json::object();
};

// The standard errors, `detail` saying what was wrong in a few words.
Error parseError(const std::string& detail);
Error invalidRequest(const std::string& detail);
Error methodNotFound(const std::string& method);
Error invalidParams(const std::string& detail);
// The error of a failed board operation: the code and kind of its failure kind, the loop's
// message, and its notes as data.note and data.where (or data.reason for a file).
Error operationError(const board::Failure& failure);
// The kind's name in the error objects: the board's name with underscores ("no_answer",
// "spoiled_byte", ...).
std::string errorKind(board::FailureKind kind);

// One request of a line: a call, with its id, or a notification, which gets no response.
struct Request {
    Json id;                    // null for a notification
    bool notification = false;  // no "id" member: carried out, never answered
    std::string method;
    Json params = Json::object();  // by name; empty when the request gave none
};

// A member of a line that cannot be carried out: the error answered for it, under `id`
// (null when the id itself could not be read).
struct Refusal {
    Json id;
    Error error;
};

using Item = std::variant<Request, Refusal>;

// What a line holds: one request or refusal, or a batch of them (answered with an array).
struct Line {
    bool batch = false;
    std::vector<Item> items;
};

// Reads one line (without its line end) as JSON-RPC: a parse error, a request object or a
// batch. A member that is no request is a Refusal; an empty batch is one Refusal, not a batch.
Line readLine(std::string_view text);
// Reads one parsed value as a request object: a Request, or the Refusal of what it lacks.
Item readRequest(const Json& value);

// The response to the call `id` with `result`.
Json resultResponse(const Json& id, Json result);
// The response to the call `id` that failed with `error`.
Json errorResponse(const Json& id, const Error& error);
// A notification of the server: `method` with `params`.
Json notification(const char* method, Json params);
// `value` as one line of text, without its line end; bytes that are no UTF-8 are replaced.
std::string dumped(const Json& value);

}  // namespace rpc

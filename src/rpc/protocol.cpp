#include "rpc/protocol.h"

#include <algorithm>

namespace rpc {
namespace {

// A standard error: its code, the message JSON-RPC gives it, then what was wrong.
Error standardError(int code, const char* message, const char* kind, const std::string& detail) {
    Error e;
    e.code = code;
    e.message = detail.empty() ? message : std::string(message) + ": " + detail;
    e.data["kind"] = kind;
    return e;
}

// The loop's message as a line of its own: its key prompt is the screen's, not the error's.
std::string withoutKeyPrompt(const std::string& message) {
    constexpr std::string_view kPrompt = " - press any key to continue";
    if (message.ends_with(kPrompt)) return message.substr(0, message.size() - kPrompt.size());
    return message;
}

// The code of a failure kind: quendar's own, from -32001 down, in the order of errorKind.
int errorCode(board::FailureKind kind) {
    switch (kind) {
        case board::FailureKind::NoAnswer:
            return -32001;
        case board::FailureKind::Nak:
            return -32002;
        case board::FailureKind::OutOfStep:
            return -32003;
        case board::FailureKind::Spoiled:
            return -32004;
        case board::FailureKind::LostLine:
            return -32005;
        case board::FailureKind::FileRefused:
            return -32006;
        case board::FailureKind::BadImage:
            return -32007;
        case board::FailureKind::TooLarge:
            return -32008;
        case board::FailureKind::NoProgram:
            return -32009;
        case board::FailureKind::FileError:
            return -32010;
        case board::FailureKind::Refused:
            return -32012;
    }
    return -32012;
}

// An id as JSON-RPC allows it: a string, a number or null.
bool validId(const Json& id) {
    return id.is_string() || id.is_number() || id.is_null();
}

}  // namespace

Error parseError(const std::string& detail) {
    return standardError(kParseError, "Parse error", "parse_error", detail);
}

Error invalidRequest(const std::string& detail) {
    return standardError(kInvalidRequest, "Invalid Request", "invalid_request", detail);
}

Error methodNotFound(const std::string& method) {
    return standardError(kMethodNotFound, "Method not found", "method_not_found", method);
}

Error invalidParams(const std::string& detail) {
    return standardError(kInvalidParams, "Invalid params", "invalid_params", detail);
}

std::string errorKind(board::FailureKind kind) {
    std::string name = board::failureKindName(kind);
    std::replace(name.begin(), name.end(), '-', '_');  // JSON names join words with underscores
    return name;
}

Error operationError(const board::Failure& failure) {
    Error e;
    e.code = errorCode(failure.kind);
    e.message = withoutKeyPrompt(failure.message);
    e.data["kind"] = errorKind(failure.kind);
    const bool aboutFile = failure.kind == board::FailureKind::FileRefused ||
                           failure.kind == board::FailureKind::FileError;
    if (!failure.note.empty()) e.data[aboutFile ? "reason" : "note"] = failure.note;
    if (!failure.secondNote.empty()) e.data["where"] = failure.secondNote;
    return e;
}

Item readRequest(const Json& value) {
    Json id = nullptr;
    if (value.is_object()) {
        const auto found = value.find("id");
        if (found != value.end() && validId(*found)) id = *found;
    }
    const auto refuse = [&id](const std::string& why) -> Item {
        return Refusal{id, invalidRequest(why)};
    };
    if (!value.is_object()) return refuse("not a request object");
    Request request;
    for (const auto& [name, member] : value.items()) {
        if (name == "jsonrpc") {
            if (member != "2.0") return refuse("\"jsonrpc\" must be \"2.0\"");
        } else if (name == "method") {
            if (!member.is_string()) return refuse("\"method\" must be a string");
            request.method = member.get<std::string>();
        } else if (name == "params") {
            // By name only: a method's parameters are an object, never an array.
            if (!member.is_object()) return refuse("\"params\" must be an object");
            request.params = member;
        } else if (name == "id") {
            if (!validId(member)) return refuse("\"id\" must be a string, a number or null");
        } else {
            // A misspelt member ("param") must not run the method without what it meant.
            return refuse("unknown member \"" + name + "\"");
        }
    }
    if (!value.contains("jsonrpc")) return refuse("no \"jsonrpc\": \"2.0\"");
    if (!value.contains("method")) return refuse("no \"method\"");
    request.notification = !value.contains("id");
    request.id = id;
    return request;
}

Line readLine(std::string_view text) {
    Line line;
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
        line.items.push_back(Refusal{nullptr, parseError("the line is not one JSON value")});
        return line;
    }
    if (!value.is_array()) {
        line.items.push_back(readRequest(value));
        return line;
    }
    if (value.empty()) {
        line.items.push_back(Refusal{nullptr, invalidRequest("an empty batch")});
        return line;
    }
    line.batch = true;
    for (const Json& member : value) line.items.push_back(readRequest(member));
    return line;
}

Json resultResponse(const Json& id, Json result) {
    Json response = Json::object();
    response["jsonrpc"] = "2.0";
    response["id"] = id;
    response["result"] = std::move(result);
    return response;
}

Json errorResponse(const Json& id, const Error& error) {
    Json response = Json::object();
    response["jsonrpc"] = "2.0";
    response["id"] = id;
    response["error"] = {{"code", error.code}, {"message", error.message}, {"data", error.data}};
    return response;
}

Json notification(const char* method, Json params) {
    Json n = Json::object();
    n["jsonrpc"] = "2.0";
    n["method"] = method;
    n["params"] = std::move(params);
    return n;
}

std::string dumped(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace rpc

"""The one exception the client raises."""

from __future__ import annotations

from typing import Any, Optional

# Kinds of the standard JSON-RPC errors, which carry no kind of their own.
_STANDARD_KINDS = {
    -32700: "parse_error",
    -32600: "invalid_request",
    -32601: "method_not_found",
    -32602: "invalid_params",
}


class BoardError(Exception):
    """A request that failed, on the board, in quendar or between quendar and the client.

    kind is quendar's failure kind ("nak", "no_answer", "file_refused", ...) or one of the
    client's own: "not_started" (quendar could not be started), "exited" (quendar ended; data
    holds "status" and the last lines of its standard error as "stderr"), "timeout" (no word
    from quendar in time), "bad_response" (a line that is no answer to the request) and
    "closed" (the board was closed). code is the JSON-RPC error code, None for the client's
    own kinds; data is the error's data object.
    """

    def __init__(self, kind: str, message: str, code: Optional[int] = None,
                 data: Optional[dict[str, Any]] = None) -> None:
        super().__init__(message)
        self.kind = kind
        self.message = message
        self.code = code
        self.data = data if data is not None else {}

    @classmethod
    def from_response(cls, error: Any) -> "BoardError":
        """The error an error response's object describes; bad_response when it is malformed."""
        if not isinstance(error, dict) or not isinstance(error.get("code"), int):
            return cls("bad_response", f"malformed error object: {error!r}")
        code = error["code"]
        data = error.get("data")
        data = data if isinstance(data, dict) else {}
        kind = data.get("kind")
        if not isinstance(kind, str):
            kind = _STANDARD_KINDS.get(code, "unknown")
        message = error.get("message")
        return cls(kind, message if isinstance(message, str) else "", code, data)

    def __str__(self) -> str:
        # The message as the loop shows it, then why and where, so a failed test says it all.
        details = [str(self.data[key]) for key in ("reason", "note", "where")
                   if self.data.get(key)]
        return ": ".join([self.message, *details]) if details else self.message

    def __repr__(self) -> str:
        return f"BoardError({self.kind!r}, {self.message!r}, code={self.code!r})"

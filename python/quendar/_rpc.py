"""One quendar --rpc process and the JSON-RPC lines to and from it."""

from __future__ import annotations

import collections
import json
import os
import queue
import select
import signal
import subprocess
import threading
from typing import Any, Callable, Optional, TypeVar

from .errors import BoardError

# How many lines of quendar's standard error an "exited" error quotes.
STDERR_LINES = 10
# A line of standard error longer than this is kept in pieces, so a runaway one costs no memory.
_STDERR_PIECE = 4096
# How long close() waits for quendar to end after SIGTERM, and the reader threads to finish.
_TERM_WAIT = 5.0

ProgressCallback = Callable[[int, int], None]
T = TypeVar("T")


class RpcProcess:
    """quendar started with its standard streams on pipes; requests go one at a time.

    Standard error is read all along (so quendar never blocks on it) and its last lines kept
    for the error that tells quendar ended.
    """

    def __init__(self, command: list[str]) -> None:
        try:
            self._proc = subprocess.Popen(command, stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        except OSError as e:
            raise BoardError("not_started", f"cannot start {command[0]}: {e.strerror}") from e
        os.set_blocking(self._proc.stdin.fileno(), False)  # a write waits in poll, bounded
        self._lines: queue.Queue[Optional[bytes]] = queue.Queue()
        self._stderr: collections.deque[str] = collections.deque(maxlen=STDERR_LINES)
        self._readers = [
            threading.Thread(target=self._read_stdout, daemon=True),
            threading.Thread(target=self._read_stderr, daemon=True),
        ]
        for reader in self._readers:
            reader.start()
        self._lock = threading.Lock()
        self._next_id = 1
        self._end_reason: Optional[str] = None  # set once quendar is ended or has ended

    def call(self, method: str, params: Optional[dict[str, Any]], timeout: Optional[float],
             parse: Callable[[Any], T], on_progress: Optional[ProgressCallback] = None) -> T:
        """parse(result) of the request method(params).

        timeout bounds each wait for quendar to take the request or say a word (its answer or
        a progress notification); None waits as long as quendar lives. Raises BoardError: the
        error response's, or "exited", "timeout", "bad_response" (also parse's) or "closed".
        After a timeout or a bad response quendar is ended: its answers are no longer trusted.
        """
        with self._lock:
            if self._end_reason is not None:
                raise BoardError("closed", f"the board is closed ({self._end_reason})")
            request_id = self._next_id
            self._next_id += 1
            request: dict[str, Any] = {"jsonrpc": "2.0", "id": request_id, "method": method}
            if params:
                request["params"] = params
            try:
                self._send(json.dumps(request, separators=(",", ":")).encode() + b"\n",
                           timeout, method)
                while True:
                    message = self._receive(timeout, method)
                    if _is_notification(message):
                        _report_progress(message, request_id, on_progress)
                        continue
                    if _answers_earlier(message, request_id):
                        continue  # a request left by an exception (say in on_progress)
                    return parse(_result(message, request_id, method))
            except BoardError as e:
                if e.kind in ("timeout", "bad_response"):
                    self._end(0, f"after {e.kind}")
                raise

    def close(self, timeout: float) -> int:
        """Closes quendar's standard input and returns its exit status (negative: the signal).

        quendar gets timeout seconds to end by itself, then SIGTERM and at last SIGKILL.
        """
        with self._lock:
            if self._end_reason is None:
                self._end(timeout, "closed")
            return self._proc.returncode

    def _send(self, data: bytes, timeout: Optional[float], method: str) -> None:
        fd = self._proc.stdin.fileno()
        writable = select.poll()  # not select(): many boards take descriptors past 1024
        writable.register(fd, select.POLLOUT)
        view = memoryview(data)
        while view:
            if not writable.poll(None if timeout is None else timeout * 1000):
                raise BoardError("timeout", f"{method}: quendar took no request in {timeout} s")
            try:
                view = view[os.write(fd, view):]
            except BlockingIOError:
                continue
            except BrokenPipeError:
                raise self._exited() from None

    def _receive(self, timeout: Optional[float], method: str) -> dict[str, Any]:
        try:
            line = self._lines.get(timeout=timeout)
        except queue.Empty:
            raise BoardError("timeout", f"{method}: no answer from quendar in {timeout} s") from None
        if line is None:
            raise self._exited()
        try:
            message = json.loads(line)
        except (ValueError, RecursionError):
            raise BoardError("bad_response",
                             f"{method}: quendar's answer is not JSON: {_shortened(line)}") from None
        if not isinstance(message, dict):
            raise BoardError("bad_response",
                             f"{method}: quendar's answer is no object: {_shortened(line)}")
        return message

    def _exited(self) -> BoardError:
        """The error for a quendar that ended; reaps it first."""
        self._end(_TERM_WAIT, "quendar ended")
        status = self._proc.returncode
        tail = list(self._stderr)
        if status < 0:
            message = f"quendar was ended by {_signal_name(-status)}"
        else:
            message = f"quendar exited with status {status}"
        if tail:
            message += ":\n" + "\n".join(tail)
        return BoardError("exited", message, data={"status": status, "stderr": tail})

    def _end(self, grace: float, reason: str) -> None:
        """Closes quendar's input, gives it grace seconds to end, then SIGTERM and SIGKILL."""
        self._end_reason = reason
        self._close_stdin()
        try:
            self._proc.wait(grace)
        except subprocess.TimeoutExpired:
            self._proc.terminate()
            try:
                self._proc.wait(_TERM_WAIT)
            except subprocess.TimeoutExpired:
                self._proc.kill()
                self._proc.wait()
        for reader in self._readers:
            reader.join(_TERM_WAIT)  # a child of quendar may still hold the pipes: no wait forever

    def _close_stdin(self) -> None:
        try:
            self._proc.stdin.close()
        except OSError:
            pass  # a quendar that ended already has left a broken pipe

    def _read_stdout(self) -> None:
        with self._proc.stdout:
            for line in self._proc.stdout:
                self._lines.put(line)
        self._lines.put(None)

    def _read_stderr(self) -> None:
        with self._proc.stderr:
            while piece := self._proc.stderr.readline(_STDERR_PIECE):
                self._stderr.append(piece.decode(errors="replace").rstrip("\n"))


def _is_notification(message: dict[str, Any]) -> bool:
    return "method" in message and "id" not in message


def _answers_earlier(message: dict[str, Any], request_id: int) -> bool:
    earlier = message.get("id")
    return isinstance(earlier, int) and not isinstance(earlier, bool) and earlier < request_id


def _report_progress(message: dict[str, Any], request_id: int,
                     on_progress: Optional[ProgressCallback]) -> None:
    """Hands a progress notification of the request to on_progress; others are dropped."""
    params = message.get("params")
    if (on_progress is None or message.get("method") != "progress"
            or not isinstance(params, dict) or params.get("id") != request_id):
        return
    done, total = params.get("done"), params.get("total")
    if isinstance(done, int) and isinstance(total, int):
        on_progress(done, total)


def _result(message: dict[str, Any], request_id: int, method: str) -> Any:
    """The result of the response message to request_id; raises its error or bad_response."""
    if message.get("id") != request_id:
        raise BoardError("bad_response",
                         f"{method}: an answer to request {message.get('id')!r}, "
                         f"not to {request_id}")
    if "error" in message:
        raise BoardError.from_response(message["error"])
    if "result" not in message:
        raise BoardError("bad_response", f"{method}: an answer with neither result nor error")
    return message["result"]


def _signal_name(number: int) -> str:
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"signal {number}"


def _shortened(line: bytes) -> str:
    text = line.decode(errors="replace").rstrip("\n")
    return text if len(text) <= 200 else text[:200] + "..."

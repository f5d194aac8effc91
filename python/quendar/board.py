"""Board: one board on one line, driven through its own quendar --rpc process."""

from __future__ import annotations

import os
from typing import Any, Callable, Iterable, Optional, Sequence, Type, TypeVar, Union

from ._rpc import ProgressCallback, RpcProcess
from .results import (Burn, HexLoad, MapBlock, RamTest, Run, Status, Verify, from_json,
                      int_member, list_member, words_from_json)

PathLike = Union[str, "os.PathLike[str]"]
T = TypeVar("T")


class Board:
    """The board on line, through quendar --rpc -l LINE started at once.

    quendar wakes the board while the first request waits for its answer. timeout bounds each
    wait for a word from quendar (the first request's includes the wake-up; a burn's or run's
    progress counts, a verify sends none); None waits as long as quendar lives. Every method raises
    BoardError on failure. Use it in a with statement, or call close().
    """

    def __init__(self, line: PathLike, quendar: PathLike = "quendar",
                 record: Optional[PathLike] = None, extra_args: Sequence[str] = (),
                 timeout: Optional[float] = 60.0) -> None:
        self.line = os.fspath(line)
        self.timeout = timeout
        command = [os.fspath(quendar), "--rpc", "-l", self.line]
        if record is not None:
            command += ["--record", os.fspath(record)]
        command += list(extra_args)
        self._rpc = RpcProcess(command)

    def __enter__(self) -> "Board":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __repr__(self) -> str:
        return f"Board({self.line!r})"

    def close(self, timeout: float = 10.0) -> int:
        """Ends quendar by the end of its input and returns its exit status: 0 when every
        request succeeded, 1 when any failed, negative for the signal that ended it. quendar
        gets timeout seconds, then is terminated. Closing again returns the same status."""
        return self._rpc.close(timeout)

    def _call(self, method: str, parse: Callable[[Any], T],
              on_progress: Optional[ProgressCallback] = None, /, **params: Any) -> T:
        """parse(result) of the request method(params), the params that are None left out."""
        params = {name: value for name, value in params.items() if value is not None}
        return self._rpc.call(method, params, self.timeout, parse, on_progress)

    def status(self) -> Status:
        """The board's status record."""
        return self._call("status", _record(Status, "status"))

    def read(self, address: int, count: int) -> list[int]:
        """count words (1..65536) of memory from address, at the memory map's width there."""
        return self._call("read", _words("read"), address=address, count=count)

    def write(self, address: int, words: Iterable[int]) -> int:
        """Writes 1..65536 words into memory from address; returns how many were written."""
        return self._call("write", _member("count", "write"), address=address,
                          words=list(words))

    def fill(self, start: int, end: int, word: int) -> int:
        """Fills memory from start to end with word; returns the words written."""
        return self._call("fill", _member("count", "fill"), start=start, end=end, word=word)

    def burn(self, file: PathLike, verify: bool = False,
             progress: Optional[ProgressCallback] = None) -> Burn:
        """Burns the program image file into the program EEPROM, then verifies it if asked.

        progress(done, total) is called with the packets sent. A verify that finds
        differences raises BoardError "verify_failed" with them in its data.
        """
        return self._call("burn", _burn, progress, file=os.fspath(file), verify=verify,
                          progress=True)

    def verify(self, file: PathLike, progress: Optional[ProgressCallback] = None) -> Verify:
        """Compares the burned program with the image file: every word that differs.

        quendar sends no progress for a verify yet, so progress is not called."""
        return self._call("verify", Verify.from_json, progress, file=os.fspath(file),
                          progress=True)

    def run(self, file: PathLike, progress: Optional[ProgressCallback] = None) -> Run:
        """Loads the image file into RAM and starts it; progress(done, total) gets packets."""
        return self._call("run", _record(Run, "run"), progress, file=os.fspath(file),
                          progress=True)

    def erase(self) -> None:
        """Erases the program EEPROM."""
        self._call("erase", _nothing)

    def boot(self) -> None:
        """Boots the board's default program."""
        self._call("boot", _nothing)

    def ram_test(self, pattern: int, address: int, bits: int) -> RamTest:
        """Runs RAM test pattern (1..6) over 2**bits words (bits 0..19) from address."""
        return self._call("ram_test", _record(RamTest, "ram_test"), pattern=pattern,
                          address=address, bits=bits)

    def page_map(self, flags: int) -> None:
        """Sets the page map flags."""
        self._call("page_map", _nothing, flags=flags)

    def eeprom_read(self, address: int, count: int) -> list[int]:
        """count words (1..65536) of the serial EEPROM from address."""
        return self._call("eeprom_read", _words("eeprom_read"), address=address, count=count)

    def eeprom_write(self, address: int, words: Iterable[int]) -> int:
        """Writes words into the serial EEPROM from address; returns how many were written."""
        return self._call("eeprom_write", _member("count", "eeprom_write"), address=address,
                          words=list(words))

    def load_hex(self, file: PathLike, offset: int = 0) -> HexLoad:
        """Loads the Intel HEX file into memory, offset added to its addresses."""
        return self._call("load_hex", _record(HexLoad, "load_hex"), file=os.fspath(file),
                          offset=offset)

    def store_hex(self, start: int, end: int, file: PathLike,
                  offset: Optional[int] = None) -> int:
        """Stores memory from start to end (both included) into the Intel HEX file, its
        addresses counted from offset (by default start: the file begins at 0); returns the
        words stored."""
        return self._call("store_hex", _member("words", "store_hex"), start=start, end=end,
                          file=os.fspath(file), offset=offset)

    def map_add(self, start: int, end: int, width: int, kind: str) -> int:
        """Adds a block (width 1, 2 or 4; kind "RAM", "PROM" or "EROM") to the memory map;
        returns the blocks the map then holds."""
        return self._call("map_add", _member("blocks", "map_add"), start=start, end=end,
                          width=width, kind=kind)

    def map_list(self) -> list[MapBlock]:
        """The blocks of the memory map."""
        return self._call("map_list", _map_blocks)

    def map_clear(self) -> None:
        """Empties the memory map."""
        self._call("map_clear", _nothing)


# Parsers of the results: each raises BoardError "bad_response" for a result of another shape.

def _record(cls: Type[T], what: str) -> Callable[[Any], T]:
    return lambda result: from_json(cls, result, what)


def _member(name: str, what: str) -> Callable[[Any], int]:
    return lambda result: int_member(result, name, what)


def _words(what: str) -> Callable[[Any], list[int]]:
    return lambda result: words_from_json(result, what)


def _nothing(result: Any) -> None:
    return None


def _burn(result: Any) -> Burn:
    asked = isinstance(result, dict) and "verify" in result
    return Burn(int_member(result, "packets", "burn"), int_member(result, "words", "burn"),
                Verify.from_json(result["verify"]) if asked else None)


def _map_blocks(result: Any) -> list[MapBlock]:
    return [from_json(MapBlock, block, "map_list")
            for block in list_member(result, "blocks", "map_list")]

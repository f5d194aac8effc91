"""The plain records that the board's answers come back as."""

from __future__ import annotations

import dataclasses
from dataclasses import dataclass
from typing import Any, Optional, Type, TypeVar

from .errors import BoardError

T = TypeVar("T")


def from_json(cls: Type[T], obj: Any, what: str) -> T:
    """cls from the members of the JSON object obj named as its fields (others are ignored).

    Raises BoardError "bad_response" when obj is no object, a member is missing or is not of
    its field's type (int or str); what names the answer in that message.
    """
    if not isinstance(obj, dict):
        raise BoardError("bad_response", f"{what}: not an object: {obj!r}")
    values = {}
    for field in dataclasses.fields(cls):
        if field.name not in obj:
            raise BoardError("bad_response", f"{what}: no member {field.name!r}")
        value = obj[field.name]
        if field.type == "int" and not _is_int(value):
            raise BoardError("bad_response", f"{what}: {field.name} is not an integer: {value!r}")
        if field.type == "str" and not isinstance(value, str):
            raise BoardError("bad_response", f"{what}: {field.name} is not a text: {value!r}")
        values[field.name] = value
    return cls(**values)


def _is_int(value: Any) -> bool:
    return isinstance(value, int) and not isinstance(value, bool)


def int_member(obj: Any, name: str, what: str) -> int:
    """The integer obj[name]; BoardError "bad_response" when obj holds none there."""
    value = obj.get(name) if isinstance(obj, dict) else None
    if not _is_int(value):
        raise BoardError("bad_response", f"{what}: no integer {name!r} in {obj!r}")
    return value


def list_member(obj: Any, name: str, what: str) -> list[Any]:
    """The list obj[name]; BoardError "bad_response" when obj holds none there."""
    value = obj.get(name) if isinstance(obj, dict) else None
    if not isinstance(value, list):
        raise BoardError("bad_response", f"{what}: no list {name!r} in {obj!r}")
    return value


def words_from_json(obj: Any, what: str) -> list[int]:
    """The list of words obj["words"]; BoardError "bad_response" when it is not one."""
    words = list_member(obj, "words", what)
    if not all(_is_int(w) for w in words):
        raise BoardError("bad_response", f"{what}: a word that is no integer in {obj!r}")
    return words


@dataclass(frozen=True)
class Status:
    """The board's status record, its fields by their names (signed ones signed)."""
    boot_loader: str
    version: int
    release: int
    width: int
    pageSize: int
    totalBytes: int
    map: int
    startAddr: int
    type: int
    active: int
    promAvail: int
    codeAddr: int
    start: int
    size: int
    build_ID: int
    checksum: int
    sChecksum: int
    dWidth: int
    dPageSize: int
    dTotalBytes: int
    dBankAddr: int
    dStartAddr: int
    dType: int


@dataclass(frozen=True)
class Difference:
    """A word that the board holds otherwise than the file."""
    address: int
    file: int
    board: int


@dataclass(frozen=True)
class Verify:
    """A verify's result: the count of differing words and every one of them."""
    count: int
    differences: list[Difference]

    @classmethod
    def from_json(cls, obj: Any) -> "Verify":
        """The verify result of the JSON object obj; BoardError "bad_response" if malformed."""
        differences = [from_json(Difference, d, "verify difference")
                       for d in list_member(obj, "differences", "verify")]
        return cls(int_member(obj, "count", "verify"), differences)


@dataclass(frozen=True)
class Burn:
    """A burn's result: packets sent, program words, and the verify when one was asked for."""
    packets: int
    words: int
    verify: Optional[Verify]


@dataclass(frozen=True)
class Run:
    """A load and run: the sections loaded and the address the program was started at."""
    sections: int
    address: int


@dataclass(frozen=True)
class RamTest:
    """A RAM test's answer record."""
    pattern: int
    address: int
    words: int
    failures: int
    fail_buffer: int
    fail_words: int


@dataclass(frozen=True)
class HexLoad:
    """An Intel HEX load: words loaded, lines skipped and records with a wrong checksum."""
    words: int
    skipped_lines: int
    bad_checksums: int


@dataclass(frozen=True)
class MapBlock:
    """A block of the memory map: its address range, width in bytes and kind."""
    start: int
    end: int
    width: int
    kind: str


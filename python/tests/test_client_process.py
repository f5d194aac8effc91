"""The client against a quendar that misbehaves: malformed answers, a crash, silence."""

from __future__ import annotations

import signal
import sys
from pathlib import Path
from typing import Callable, Iterator

import pytest

from quendar import Board, BoardError

FAKE = Path(__file__).with_name("fake_quendar.py")


@pytest.fixture
def fake_board(tmp_path: Path) -> Iterator[Callable[..., Board]]:
    """fake_board(*replies, timeout=...) is a Board on the scripted stand-in for quendar."""
    program = tmp_path / "quendar"
    program.write_text(f'#!/bin/sh\nexec "{sys.executable}" "{FAKE}" "$@"\n')
    program.chmod(0o755)
    boards: list[Board] = []

    def make(*replies: str, timeout: float = 10.0) -> Board:
        boards.append(Board("/dev/fake", quendar=program, extra_args=replies, timeout=timeout))
        return boards[-1]

    yield make
    for board in boards:
        board.close()


def ok(result: str) -> str:
    return '{"jsonrpc":"2.0","id":@ID,"result":' + result + "}"


def test_a_request_goes_out_and_its_result_comes_back(fake_board):
    board = fake_board(ok('{"words":[1,4294967295]}'), ok('{"count":2}'))
    assert board.read(0x809800, 2) == [1, 4294967295]
    assert board.write(0x809800, (5, 6)) == 2
    assert board.close() == 0


@pytest.mark.parametrize("reply", [
    "Examine - comm error",  # not JSON
    '{"jsonrpc":"2.0","id":@ID,"result":{"words":[1,2]',  # cut short
    "[1, 2]",  # no object
    '{"jsonrpc":"2.0","id":999,"result":{"words":[1]}}',  # another request's answer
    '{"jsonrpc":"2.0","id":@ID}',  # neither result nor error
    '{"jsonrpc":"2.0","id":@ID,"error":{"message":"no code"}}',
    ok('{"words":"1 2"}'),
    ok('{"words":[1,"2"]}'),
    "[" * 100000,  # nested past the parser's depth
    ok('{"words":[true]}'),
    ok("[]"),
])
def test_an_answer_that_is_no_answer_ends_the_board(fake_board, reply):
    board = fake_board(reply)
    with pytest.raises(BoardError) as caught:
        board.read(0, 2)
    assert caught.value.kind == "bad_response"
    assert caught.value.code is None
    with pytest.raises(BoardError) as later:
        board.status()
    assert later.value.kind == "closed"


@pytest.mark.parametrize("method, result", [
    ("status", '{"boot_loader":"qsim1.0","version":1}'),  # members missing
    ("ram_test", '{"pattern":1,"address":0,"words":"16","failures":0,"fail_buffer":0,'
                 '"fail_words":0}'),
    ("verify", '{"count":1,"differences":[{"address":5,"file":1}]}'),
    ("map_list", '{"blocks":[{"start":0,"end":9,"width":4,"kind":4}]}'),
])
def test_a_result_of_the_wrong_shape_is_a_bad_response(fake_board, method, result):
    board = fake_board(ok(result))
    call = {"status": lambda: board.status(), "ram_test": lambda: board.ram_test(1, 0, 4),
            "verify": lambda: board.verify("a.ser"), "map_list": lambda: board.map_list()}
    with pytest.raises(BoardError) as caught:
        call[method]()
    assert caught.value.kind == "bad_response"


@pytest.mark.parametrize("error, kind, data", [
    ('{"code":-32002,"message":"Examine - comm error","data":{"kind":"nak"}}', "nak",
     {"kind": "nak"}),
    ('{"code":-32011,"message":"Verify complete: 1 errors.","data":{"kind":"verify_failed",'
     '"count":1,"differences":[]}}', "verify_failed",
     {"kind": "verify_failed", "count": 1, "differences": []}),
    ('{"code":-32601,"message":"Method not found"}', "method_not_found", {}),
    ('{"code":-32602,"message":"Invalid params","data":"count"}', "invalid_params", {}),
    ('{"code":-31999,"message":"new"}', "unknown", {}),
])
def test_an_error_answer_is_raised_and_the_board_goes_on(fake_board, error, kind, data):
    reply = '{"jsonrpc":"2.0","id":@ID,"error":' + error + "}"
    board = fake_board(reply, ok("{}"))
    with pytest.raises(BoardError) as caught:
        board.read(0, 1)
    assert (caught.value.kind, caught.value.data) == (kind, data)
    assert caught.value.code == int(error.split(",")[0].split(":")[1])
    assert str(caught.value) == caught.value.message != ""
    board.erase()


def test_progress_of_the_request_is_reported_and_other_notifications_dropped(fake_board):
    lines = [
        '{"jsonrpc":"2.0","method":"progress","params":{"id":@ID,"operation":"burn",'
        '"done":1,"total":2}}',
        '{"jsonrpc":"2.0","method":"progress","params":{"id":99,"operation":"burn",'
        '"done":7,"total":9}}',
        '{"jsonrpc":"2.0","method":"notice","params":{"text":"Serial line lost"}}',
        '{"jsonrpc":"2.0","method":"progress","params":{"id":@ID,"operation":"burn",'
        '"done":2,"total":2}}',
        ok('{"packets":2,"words":300}'),
    ]
    board = fake_board("\n".join(lines))
    seen = []
    burned = board.burn("a.ser", progress=lambda done, total: seen.append((done, total)))
    assert seen == [(1, 2), (2, 2)]
    assert (burned.packets, burned.words, burned.verify) == (2, 300, None)


def test_a_request_left_by_an_exception_does_not_answer_the_next(fake_board):
    progress = ('{"jsonrpc":"2.0","method":"progress","params":{"id":@ID,"operation":"verify",'
                '"done":1,"total":1500}}')
    board = fake_board("\n".join([progress, ok('{"count":0,"differences":[]}')]),
                       ok('{"words":[7]}'))

    def stop(done, total):
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        board.verify("a.ser", progress=stop)
    assert board.read(0, 1) == [7]


def test_a_quendar_that_exits_mid_request_is_told_with_its_status_and_last_lines(fake_board):
    board = fake_board("exit:3")
    with pytest.raises(BoardError) as caught:
        board.erase()
    error = caught.value
    assert error.kind == "exited"
    assert error.data["status"] == 3
    assert error.data["stderr"] == [f"fake quendar: line {n}" for n in range(6, 16)]
    assert error.message.startswith("quendar exited with status 3:\n")
    assert error.message.endswith("fake quendar: line 15")
    with pytest.raises(BoardError) as later:
        board.erase()
    assert later.value.kind == "closed"
    assert board.close() == 3


def test_a_quendar_killed_mid_request_names_the_signal(fake_board):
    board = fake_board("kill")
    with pytest.raises(BoardError) as caught:
        board.boot()
    assert caught.value.kind == "exited"
    assert caught.value.data["status"] == -signal.SIGKILL
    assert caught.value.message.startswith("quendar was ended by SIGKILL")


def test_a_silent_quendar_times_out_and_is_ended(fake_board):
    board = fake_board("mute", timeout=0.3)
    with pytest.raises(BoardError) as caught:
        board.status()
    assert caught.value.kind == "timeout"
    assert board.close() == -signal.SIGTERM


def test_close_ends_a_quendar_that_stays_after_its_input(fake_board):
    board = fake_board(ok("{}"), "linger")
    board.erase()
    assert board.close(timeout=0.2) == -signal.SIGTERM
    assert board.close() == -signal.SIGTERM


def test_a_quendar_that_cannot_be_started_is_a_board_error(tmp_path):
    with pytest.raises(BoardError) as caught:
        Board("/dev/fake", quendar=tmp_path / "no-such-quendar")
    assert caught.value.kind == "not_started"
    assert "no-such-quendar" in caught.value.message

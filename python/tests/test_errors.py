"""Requests that fail, each as a BoardError of its kind, and the board going on after them."""

from __future__ import annotations

import pytest
from conftest import DEMO_IMAGE

from quendar import BoardError

RAM = 0x809800


def raises(kind: str, call, *args, **kwargs) -> BoardError:
    with pytest.raises(BoardError) as caught:
        call(*args, **kwargs)
    assert caught.value.kind == kind, caught.value.message
    assert caught.value.message
    return caught.value


@pytest.mark.parametrize("method, args", [
    ("read", (RAM, 0)),
    ("read", (RAM, 65537)),
    ("read", (-1, 1)),
    ("read", (2**32, 1)),
    ("read", (1.5, 1)),
    ("read", ("809800", 1)),
    ("write", (RAM, [])),
    ("write", (RAM, [2**32])),
    ("write", (RAM, [-1])),
    ("eeprom_read", (0, 0)),
    ("ram_test", (7, RAM, 4)),
    ("ram_test", (1, RAM, 20)),
    ("map_add", (RAM, RAM + 0xFF, 3, "RAM")),
    ("map_add", (RAM, RAM + 0xFF, 4, "ROM")),
])
def test_invalid_params_send_nothing_to_the_board(board, sim, method, args):
    board.status()
    before = len(sim.packets())
    error = raises("invalid_params", getattr(board, method), *args)
    assert error.code == -32602
    board.status()
    assert len(sim.packets()) == before + 1  # only the status query after it


def test_a_missing_file_is_refused_before_the_board_is_asked(board, sim, tmp_path):
    board.burn(DEMO_IMAGE)  # so that verify has a program to compare
    before = len(sim.packets())
    missing = tmp_path / "missing.ser"
    for call in (board.burn, board.verify, board.run, board.load_hex):
        error = raises("file_refused", call, missing)
        assert error.code == -32006
        assert error.data.get("reason")
        assert str(error) == f"{error.message}: {error.data['reason']}"
    assert {p.command for p in sim.packets()[before:]} <= {"GET_STATUS"}  # verify's refresh


def test_a_hex_file_that_cannot_be_created_is_refused(board, tmp_path):
    raises("file_refused", board.store_hex, RAM, RAM + 3, tmp_path)  # a directory


def test_a_short_image_is_refused_before_the_burn(board, sim, tmp_path):
    short = tmp_path / "short.ser"
    text = DEMO_IMAGE.read_text()
    short.write_text(text[:len(text) // 2])
    error = raises("bad_image", board.burn, short)
    assert error.code == -32007
    assert "where" in error.data
    assert not any(p.command.startswith("BURN") for p in sim.packets())


def test_a_program_larger_than_the_program_area_is_not_burned(make_sim, make_board):
    sim = make_sim("--status", "promAvail=1000")
    error = raises("too_large", make_board(sim).burn, DEMO_IMAGE)
    assert error.code == -32008
    assert not any(p.command.startswith("BURN") for p in sim.packets())


def test_verify_without_a_program_stored(board):
    assert raises("no_program", board.verify, DEMO_IMAGE).code == -32009


def test_a_burn_whose_verify_finds_differences_names_them(make_sim, make_board):
    board = make_board(make_sim("--fault", "weak@4"))
    error = raises("verify_failed", board.burn, DEMO_IMAGE, verify=True)
    assert error.code == -32011
    assert error.data["count"] == 1
    [difference] = error.data["differences"]
    assert difference["file"] ^ difference["board"] == 1


def test_a_fill_over_more_than_its_words_is_refused(board, sim):
    board.status()
    before = len(sim.packets())
    assert raises("refused", board.fill, 0, 0x1000000, 0).code == -32012  # 2**24 + 1 words
    assert len(sim.packets()) == before


def test_a_failed_request_leaves_the_board_working_and_the_status_tells_it(board):
    board.write(RAM, [1, 2])
    raises("invalid_params", board.read, RAM, 0)
    assert board.read(RAM, 2) == [1, 2]
    assert board.close() == 1


def test_every_request_succeeding_ends_with_status_zero(board):
    board.status()
    assert board.close() == 0

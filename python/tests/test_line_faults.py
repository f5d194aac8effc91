"""A board that NAKs, stays silent, answers late or goes away: the request fails with its kind,
and the next one gets its own answer."""

from __future__ import annotations

import pytest
from conftest import DEMO_IMAGE

from quendar import BoardError

RAM = 0x809800
# After the wake-up quendar reads the board's status record: packet 1 of the handshake.
FIRST_REQUEST = 2


@pytest.mark.parametrize("fault, kind, code", [
    ("nak", "nak", -32002),
    ("silent", "no_answer", -32001),
])
def test_a_refused_or_unanswered_read_fails_and_the_next_read_answers(
        make_sim, make_board, fault, kind, code):
    board = make_board(make_sim("--fault", f"{fault}@{FIRST_REQUEST + 1}"))
    board.write(RAM, [0x11, 0x22])
    with pytest.raises(BoardError) as caught:
        board.read(RAM, 2)
    assert (caught.value.kind, caught.value.code) == (kind, code)
    assert caught.value.message == "Examine - comm error"  # the loop's words for it
    assert board.read(RAM, 2) == [0x11, 0x22]


def test_a_late_answer_never_passes_as_the_next_requests(make_sim, make_board):
    sim = make_sim("--fault", f"late@{FIRST_REQUEST + 2}")
    board = make_board(sim)
    board.write(RAM, [0xAAAAAAAA] * 4)
    board.write(RAM + 0x100, [0xBBBBBBBB] * 4)
    with pytest.raises(BoardError) as caught:
        board.read(RAM, 4)  # its words come after quendar gave up on them
    assert caught.value.kind == "no_answer"
    assert board.read(RAM + 0x100, 4) == [0xBBBBBBBB] * 4
    assert sim.packets()[-1].aux == RAM + 0x100


def test_a_burn_packet_refused_fails_the_burn(make_sim, make_board):
    board = make_board(make_sim("--fault", f"nak@{FIRST_REQUEST + 3}"))
    with pytest.raises(BoardError) as caught:
        board.burn(DEMO_IMAGE)
    assert (caught.value.kind, caught.value.message) == ("nak", "Burn error")
    assert board.burn(DEMO_IMAGE).packets == 12


def test_a_board_that_goes_away_is_a_lost_line(board, sim):
    board.status()
    sim.stop()
    with pytest.raises(BoardError) as caught:
        board.status()
    assert (caught.value.kind, caught.value.code) == ("lost_line", -32005)

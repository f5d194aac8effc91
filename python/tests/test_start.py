"""quendar's start: the wake-up, which the first request waits out (a board woken late, one
never woken, a timeout shorter than the wake-up), and a command line quendar refuses."""

from __future__ import annotations

import signal

import pytest

from quendar import BoardError


def test_the_first_request_waits_for_a_board_woken_late(make_sim, make_board):
    board = make_board(make_sim("--wake-after", "1.5"))
    assert board.status().boot_loader == "qsim1.0"


def test_a_board_that_never_wakes_ends_quendar_with_its_reason(make_sim, make_board):
    board = make_board(make_sim("--fault", "deaf"))
    with pytest.raises(BoardError) as caught:
        board.status()
    error = caught.value
    assert error.kind == "exited"
    assert error.data["status"] == 1
    assert any("failed start-up handshake" in line for line in error.data["stderr"])
    assert "failed start-up handshake" in error.message


def test_a_wake_up_longer_than_the_timeout_ends_quendar(make_sim, make_board):
    board = make_board(make_sim("--wake-after", "5"), timeout=1)
    with pytest.raises(BoardError) as caught:
        board.status()
    assert caught.value.kind == "timeout"
    assert board.close() == -signal.SIGTERM


def test_a_command_line_quendar_refuses_is_told_at_the_first_request(sim, make_board):
    board = make_board(sim, extra_args=["--no-such-option"])
    with pytest.raises(BoardError) as caught:
        board.status()
    assert caught.value.kind == "exited"
    assert caught.value.data["status"] == 2
    assert caught.value.data["stderr"][-1] == "Try 'quendar --help'."

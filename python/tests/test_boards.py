"""Several boards at once, the record, and a board that an earlier quendar woke."""

from __future__ import annotations

import json
import threading

from conftest import DEMO_IMAGE

from quendar import Board

RAM = 0x809800


def test_two_boards_at_once_each_get_their_own_requests(make_sim, make_board):
    sims = [make_sim(), make_sim("--fault", "weak@4")]
    boards = [make_board(sim) for sim in sims]
    results: dict[int, object] = {}

    def burn_and_verify(n: int) -> None:
        boards[n].write(RAM, [n] * 8)
        boards[n].burn(DEMO_IMAGE)
        results[n] = (boards[n].verify(DEMO_IMAGE).count, boards[n].read(RAM, 8))

    workers = [threading.Thread(target=burn_and_verify, args=(n,)) for n in (0, 1)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join(120)
    assert results == {0: (0, [0] * 8), 1: (1, [1] * 8)}
    for sim in sims:
        assert sum(p.command.startswith("BURN") for p in sim.packets()) == 12


def test_each_operation_leaves_its_line_in_the_record(make_board, sim, tmp_path):
    record = tmp_path / "burns.jsonl"
    board = make_board(sim, record=record)
    board.burn(DEMO_IMAGE)
    board.erase()
    board.close()
    lines = [json.loads(line) for line in record.read_text().splitlines()]
    assert [(line["operation"], line["result"]) for line in lines] == [("burn", "ok"),
                                                                      ("erase", "ok")]
    assert lines[0]["line"] == str(sim.link)
    assert lines[0]["words"] == 1500


def test_a_board_left_awake_is_reached_without_the_wake_up(sim, programs):
    with Board(sim.link, quendar=programs.quendar) as first:
        first.write(RAM, [42])
    with Board(sim.link, quendar=programs.quendar, extra_args=["-n"]) as again:
        assert again.read(RAM, 1) == [42]
    second_run = sim.trace_path.read_text().rsplit("WRITE_MEMORY", 1)[1]
    assert "READ_MEMORY" in second_run
    assert "rx CXCXC" not in second_run

"""Fixtures: quendar-sim boards on pseudo-terminals, and Boards on them, all ended after each
test whatever its outcome. The programs come from the build folder that --quendar-build or
QUENDAR_BUILD names (default: the tree's build/bin)."""

from __future__ import annotations

import ctypes
import os
import re
import select
import signal
import subprocess
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Iterator

import pytest

from quendar import Board

SOURCE_DIR = Path(__file__).resolve().parents[2]
DEMO_IMAGE = SOURCE_DIR / "samples" / "demo.ser"


def pytest_addoption(parser: pytest.Parser) -> None:
    parser.addoption("--quendar-build", default=os.environ.get("QUENDAR_BUILD"),
                     help="folder of the built quendar, quendar-sim and mkofp "
                          "(default: $QUENDAR_BUILD, else build/bin of the tree)")


@dataclass(frozen=True)
class Programs:
    quendar: Path
    sim: Path
    mkofp: Path


@pytest.fixture(scope="session")
def programs(pytestconfig: pytest.Config) -> Programs:
    folder = Path(pytestconfig.getoption("quendar_build") or SOURCE_DIR / "build" / "bin")
    found = Programs(folder / "quendar", folder / "quendar-sim", folder / "mkofp")
    for program in (found.quendar, found.sim, found.mkofp):
        if not os.access(program, os.X_OK):
            pytest.fail(f"{program} is not built (build it, or name its folder with "
                        "--quendar-build or QUENDAR_BUILD)", pytrace=False)
    return found


def _die_with_parent() -> None:
    # A test run that is killed takes its simulators with it.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


@dataclass(frozen=True)
class Packet:
    """A packet the simulated board received, as its trace tells it."""
    number: int
    command: str
    blk: int
    aux: int
    data: str


_PACKET_LINE = re.compile(r"^rx (\d+) ([A-Z_?]+)\(\d+\) len=\d+ blk=(\d+) aux=0x([0-9A-F]+) "
                          r"sum=ok data=([0-9A-F]*)", re.M)


class Sim:
    """quendar-sim serving a pseudo-terminal, linked as folder/board, with its trace and state."""

    def __init__(self, program: Path, folder: Path, options: tuple[str, ...]) -> None:
        folder.mkdir(parents=True, exist_ok=True)
        self.link = folder / "board"
        self.trace_path = folder / "trace.txt"
        self.state_path = folder / "board.state"
        with open(folder / "sim.err", "wb") as err:
            self._proc = subprocess.Popen(
                [program, "--link", self.link, "--trace", self.trace_path, "--state",
                 self.state_path, *options],
                stdout=subprocess.PIPE, stderr=err, preexec_fn=_die_with_parent)
        ready, _, _ = select.select([self._proc.stdout], [], [], 10)
        line = self._proc.stdout.readline().decode() if ready else ""
        if not line.startswith("quendar-sim: listening on "):
            self.stop()
            raise RuntimeError(f"quendar-sim did not start: {line!r}, "
                               f"{(folder / 'sim.err').read_text()!r}")

    def packets(self) -> list[Packet]:
        """Every well-formed packet received so far."""
        text = self.trace_path.read_text() if self.trace_path.exists() else ""
        return [Packet(int(m[1]), m[2], int(m[3]), int(m[4], 16), m[5])
                for m in _PACKET_LINE.finditer(text)]

    def stop(self) -> None:
        if self._proc.poll() is None:
            self._proc.terminate()
            try:
                self._proc.wait(10)
            except subprocess.TimeoutExpired:
                self._proc.kill()
                self._proc.wait()
        self._proc.stdout.close()


@pytest.fixture
def make_sim(programs: Programs, tmp_path: Path) -> Iterator[Callable[..., Sim]]:
    """make_sim(*options) starts a quendar-sim with those options in a folder of its own."""
    sims: list[Sim] = []

    def make(*options: str) -> Sim:
        sims.append(Sim(programs.sim, tmp_path / f"sim{len(sims)}", options))
        return sims[-1]

    yield make
    for sim in sims:
        sim.stop()


@pytest.fixture
def make_board(programs: Programs) -> Iterator[Callable[..., Board]]:
    """make_board(sim, **kwargs) opens a Board on the simulator's line with the built quendar."""
    boards: list[Board] = []

    def make(sim: Sim, **kwargs) -> Board:
        kwargs.setdefault("quendar", programs.quendar)
        boards.append(Board(sim.link, **kwargs))
        return boards[-1]

    yield make
    for board in boards:
        board.close()


@pytest.fixture
def sim(make_sim: Callable[..., Sim]) -> Sim:
    """A simulated board with its defaults."""
    return make_sim()


@pytest.fixture
def board(make_board: Callable[..., Board], sim: Sim) -> Board:
    """A Board on the default simulated board."""
    return make_board(sim)


@pytest.fixture
def make_image(programs: Programs, tmp_path: Path) -> Callable[..., Path]:
    """make_image(name, *sections) writes a program image with mkofp's section words."""

    def make(name: str, *sections: str) -> Path:
        path = tmp_path / name
        subprocess.run([programs.mkofp, path, *sections], check=True, capture_output=True)
        return path

    return make

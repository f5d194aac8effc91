"""Drive TMS320C31 boards from Python through quendar --rpc, one quendar process a board."""

from .board import Board
from .errors import BoardError
from .results import Burn, Difference, HexLoad, MapBlock, RamTest, Run, Status, Verify

__all__ = ["Board", "BoardError", "Burn", "Difference", "HexLoad", "MapBlock", "RamTest", "Run",
           "Status", "Verify"]

"""Every method of Board against a simulated board, on its main path."""

from __future__ import annotations

from conftest import DEMO_IMAGE

from quendar import Burn, Difference, HexLoad, MapBlock, RamTest, Run, Verify

RAM = 0x809800


def test_status_is_the_boards_record(make_sim, make_board):
    board = make_board(make_sim("--status", "promAvail=5000", "--status", "dWidth=2"))
    status = board.status()
    assert status.boot_loader == "qsim1.0"
    assert (status.width, status.totalBytes, status.startAddr) == (4, 0x80000, 0x400000)
    assert (status.promAvail, status.codeAddr, status.dWidth) == (5000, 0x401000, 2)
    assert (status.active, status.size, status.checksum) == (-1, 0, 0)  # active is signed


def test_words_written_are_read_back(board):
    words = [0, 1, 0xFFFFFFFF, 0x80000000] + list(range(300))  # three packets each way
    assert board.write(RAM, words) == len(words)
    assert board.read(RAM, len(words)) == words
    assert board.read(RAM + 2, 1) == [0xFFFFFFFF]


def test_fill_writes_both_ends_of_its_range_and_nothing_beyond(board):
    board.write(RAM, [7] * 20)
    assert board.fill(RAM + 1, RAM + 16, 0xA5A5A5A5) == 16
    assert board.read(RAM, 18) == [7] + [0xA5A5A5A5] * 16 + [7]


def test_burn_verify_and_run_the_demo_image(board, sim):
    seen = []
    burned = board.burn(DEMO_IMAGE, progress=lambda done, total: seen.append((done, total)))
    assert burned == Burn(packets=12, words=1500, verify=None)
    assert seen[-1] == (12, 12)
    assert [done for done, _ in seen] == sorted(done for done, _ in seen)
    status = board.status()
    assert (status.size, status.start) == (1500, 0x401000)
    assert status.checksum == status.sChecksum != 0

    assert board.verify(DEMO_IMAGE) == Verify(count=0, differences=[])
    assert board.burn(DEMO_IMAGE, verify=True).verify == Verify(count=0, differences=[])

    assert board.run(DEMO_IMAGE) == Run(sections=5, address=0x809800)
    assert sim.packets()[-1].command == "RUN_PROGRAM"
    assert sim.packets()[-1].aux == 0x809800


def test_verify_lists_the_word_a_weak_cell_changed(make_sim, make_board):
    board = make_board(make_sim("--fault", "weak@4"))  # a burn packet in the middle
    board.burn(DEMO_IMAGE)
    result = board.verify(DEMO_IMAGE)
    assert result.count == 1
    [difference] = result.differences
    assert isinstance(difference, Difference)
    assert difference.file ^ difference.board == 1  # its lowest bit flipped
    assert 0x401000 <= difference.address < 0x401000 + 1500


def test_erase_and_boot(board, sim):
    board.burn(DEMO_IMAGE)
    assert board.erase() is None
    status = board.status()
    assert (status.active, status.size, status.checksum) == (-1, 0, 0)
    assert board.boot() is None
    assert sim.packets()[-1].command == "BOOT_DEFAULT"


def test_ram_test_answers_its_record(make_sim, make_board):
    board = make_board(make_sim("--ram-failures", "2"))
    result = board.ram_test(pattern=3, address=RAM, bits=4)
    assert isinstance(result, RamTest)
    assert (result.pattern, result.address, result.words) == (3, RAM, 16)
    assert (result.failures, result.fail_words) == (2, 6)  # three words a failure


def test_page_map_sends_its_flags(board, sim):
    assert board.page_map(flags=0x5) is None
    assert sim.packets()[-1].command == "SET_PAGE_MAP"
    assert sim.packets()[-1].aux == 0x5


def test_serial_eeprom_words_written_are_read_back(board):
    words = [0x12345678, 0, 0xFFFFFFFF] * 50
    assert board.eeprom_write(0x10, words) == len(words)
    assert board.eeprom_read(0x10, len(words)) == words
    assert board.read(0x10, 3) == [0, 0, 0]  # the serial EEPROM is no memory on the bus


def test_memory_stored_as_intel_hex_loads_back_where_the_offsets_say(board, tmp_path):
    words = list(range(0x1000, 0x1020))
    board.write(RAM, words)
    from_zero, absolute = tmp_path / "from-zero.hex", tmp_path / "absolute.hex"
    assert board.store_hex(RAM, RAM + 31, from_zero) == 32  # its addresses counted from start
    assert board.store_hex(RAM, RAM + 31, absolute, offset=0) == 32
    assert from_zero.read_text().endswith(":00000001FF\n")

    board.fill(RAM, RAM + 31, 0)
    assert board.load_hex(absolute) == HexLoad(words=32, skipped_lines=0, bad_checksums=0)
    assert board.read(RAM, 32) == words
    assert board.load_hex(from_zero, offset=RAM + 0x100).words == 32
    assert board.read(RAM + 0x100, 32) == words


def test_memory_map_add_list_and_clear(board):
    board.map_clear()
    assert board.map_list() == []
    assert board.map_add(0x809800, 0x809FFF, 4, "RAM") == 1
    assert board.map_add(0x600000, 0x607FFF, 1, "EROM") == 2
    assert sorted(board.map_list(), key=lambda b: b.start) == [
        MapBlock(0x600000, 0x607FFF, 1, "EROM"), MapBlock(0x809800, 0x809FFF, 4, "RAM")]
    assert board.map_clear() is None
    assert board.map_list() == []

#include "rpc/methods.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board/memmap.h"
#include "board/ofpfile.h"
#include "board/operations.h"
#include "board/wordranges.h"
#include "files/getlink.h"
#include "record/oprecord.h"
#include "rpc/params.h"

namespace rpc {
namespace {

constexpr std::uint64_t kMaxWord = 0xFFFFFFFFu;
constexpr std::size_t kMaxRunWords = 65536;

// One request being carried out.
struct Call {
    const Request& request;
    Session& session;
    Output& output;
    Params params;
};

// A difference of a verify, as the result lists it.
struct Difference {
    std::uint32_t address, file, board;
};

// What a transfer told while it ran: its packets and sections, the differences of a verify,
// and, when the request asked for them, a progress notification a step.
class Progress : public TransferProgress {
  public:
    Progress(Call& call, const char* operation)
        : call_(call), operation_(operation), wanted_(call.params.flag("progress", false)) {}

    // A notification of `done` steps out of `total`, when the request wants them.
    void tell(std::uint64_t done, std::uint64_t total) {
        if (!wanted_ || call_.request.notification) return;
        call_.output.send(notification("progress", {{"id", call_.request.id},
                                                    {"operation", operation_},
                                                    {"done", done},
                                                    {"total", total}}));
    }

    void burnBegins(std::uint64_t packets) override { packets_ = packets; }
    void burnPacketAnswered(std::uint64_t n, std::uint64_t, bool acknowledged) override {
        if (acknowledged) tell(n, packets_);
    }
    void sectionBegins(std::int16_t section, std::int64_t packets, std::int32_t address) override {
        if (sections_ == 0) firstAddress_ = static_cast<std::uint32_t>(address);
        sections_ = section;
        packetsBefore_ += sectionPackets_;
        sectionPackets_ = static_cast<std::uint64_t>(packets);
    }
    void loadPacketAnswered(std::int64_t n, bool acknowledged) override {
        // The total grows section by section: a load knows only the sections it has begun.
        if (acknowledged)
            tell(packetsBefore_ + static_cast<std::uint64_t>(n), packetsBefore_ + sectionPackets_);
    }
    bool differenceFound(std::uint32_t address, std::uint32_t fileWord,
                         std::uint32_t boardWord) override {
        differences_.push_back({address, fileWord, boardWord});
        return true;  // every one of them, not a screen's page
    }

    std::uint64_t packets() const { return packets_; }
    std::int16_t sections() const { return sections_; }
    std::uint32_t firstAddress() const { return firstAddress_; }
    const std::vector<Difference>& differences() const { return differences_; }

  private:
    Call& call_;
    const char* operation_;
    bool wanted_;
    std::uint64_t packets_ = 0;
    std::int16_t sections_ = 0;
    std::uint32_t firstAddress_ = 0;
    std::uint64_t packetsBefore_ = 0;
    std::uint64_t sectionPackets_ = 0;
    std::vector<Difference> differences_;
};

// The board's state for the record; asked of the board only when a record is kept.
BoardState boardNow(const OperationRecord& record, std::int16_t debug) {
    BoardState state;
    if (!record.recording()) return state;
    const board::Result<OFP_STATUS> status = board::readStatus(debug);
    state.answered = status.ok();
    if (status) state.status = status.value();
    return state;
}

// The record of a method's operation, as the loop's: begun with the board's state before it.
class MethodRecord {
  public:
    MethodRecord(const char* operation, const Session& session) : record_(operation) {
        debug_ = session.debug;
        record_.setBefore(boardNow(record_, debug_));
    }
    OperationRecord& operator*() { return record_; }
    OperationRecord* operator->() { return &record_; }
    // The board's state after an operation that changes its program.
    void readAfter() { record_.setAfter(boardNow(record_, debug_)); }
    // Written with the outcome: "ok", or the error's message.
    Outcome finish(Outcome outcome) {
        const Error* error = std::get_if<Error>(&outcome);
        record_.finish(error != nullptr ? error->message.c_str() : nullptr);
        return outcome;
    }

  private:
    OperationRecord record_;
    std::int16_t debug_;
};

// The error of a failed operation, or its value's result as `make` gives it.
template <typename T, typename Make>
Outcome answer(const board::Result<T>& result, Make make) {
    if (!result) return operationError(result.failure());
    return make(result.value());
}

Json empty() {
    return Json::object();
}

Json differencesJson(const std::vector<Difference>& differences) {
    Json list = Json::array();
    for (const Difference& d : differences)
        list.push_back({{"address", d.address}, {"file", d.file}, {"board", d.board}});
    return list;
}

// The identification text: the record's bytes up to the first zero, never past the record.
std::string bootLoaderText(const OFP_STATUS& status) {
    const char* id = reinterpret_cast<const char*>(&status);
    return std::string(id, strnlen(id, sizeof status));
}

Json statusJson(const OFP_STATUS& s) {
    return {{"boot_loader", bootLoaderText(s)},
            {"version", s.version},
            {"release", s.release},
            {"width", s.width},
            {"pageSize", s.pageSize},
            {"totalBytes", s.totalBytes},
            {"map", s.map},
            {"startAddr", s.startAddr},
            {"type", s.type},
            {"active", s.active},
            {"promAvail", s.promAvail},
            {"codeAddr", s.codeAddr},
            {"start", s.start},
            {"size", s.size},
            {"build_ID", s.build_ID},
            {"checksum", s.checksum},
            {"sChecksum", s.sChecksum},
            {"dWidth", s.dWidth},
            {"dPageSize", s.dPageSize},
            {"dTotalBytes", s.dTotalBytes},
            {"dBankAddr", s.dBankAddr},
            {"dStartAddr", s.dStartAddr},
            {"dType", s.dType}};
}

Outcome status(Call& call) {
    if (!call.params.ok()) return call.params.error();
    const board::Result<OFP_STATUS> status = board::readStatus(call.session.debug);
    if (status) call.session.status = status.value();
    return answer(status, statusJson);
}

// The width a run of words from `address` of `store` steps at.
std::int16_t runWidth(board::WordStore store, const Session& session, std::uint32_t address) {
    return store == board::WordStore::Memory ? widthAt(&session.map, address) : 4;
}

Outcome readRun(Call& call, board::WordStore store) {
    const auto address = static_cast<std::uint32_t>(call.params.number("address", 0, kMaxWord));
    const std::uint64_t count = call.params.number("count", 1, kMaxRunWords);
    Progress progress(call, store == board::WordStore::Memory ? "read" : "eeprom_read");
    if (!call.params.ok()) return call.params.error();
    const std::int16_t width = runWidth(store, call.session, address);
    std::uint32_t last = 0;
    if (!board::runEnd(address, count, width, last))
        return invalidParams("\"count\" words from \"address\" run past address 0xFFFFFFFF");
    const board::WordsDone done = [&progress](std::uint64_t n, std::uint64_t total) {
        progress.tell(n, total);
    };
    return answer(board::readWords(store, address, count, width, done, call.session.debug),
                  [](const std::vector<std::uint32_t>& words) -> Json {
                      return {{"words", words}};
                  });
}

Outcome writeRun(Call& call, board::WordStore store) {
    const auto address = static_cast<std::uint32_t>(call.params.number("address", 0, kMaxWord));
    const std::vector<std::uint32_t> words = call.params.words("words", 1, kMaxRunWords);
    Progress progress(call, store == board::WordStore::Memory ? "write" : "eeprom_write");
    if (!call.params.ok()) return call.params.error();
    const std::int16_t width = runWidth(store, call.session, address);
    std::uint32_t last = 0;
    if (!board::runEnd(address, words.size(), width, last))
        return invalidParams("\"words\" from \"address\" run past address 0xFFFFFFFF");
    const board::WordsDone done = [&progress](std::uint64_t n, std::uint64_t total) {
        progress.tell(n, total);
    };
    return answer(board::writeWords(store, address, words, width, done, call.session.debug),
                  [](std::uint64_t count) -> Json {
                      return {{"count", count}};
                  });
}

Outcome read(Call& call) {
    return readRun(call, board::WordStore::Memory);
}

Outcome write(Call& call) {
    return writeRun(call, board::WordStore::Memory);
}

Outcome eepromRead(Call& call) {
    return readRun(call, board::WordStore::SerialEeprom);
}

Outcome eepromWrite(Call& call) {
    return writeRun(call, board::WordStore::SerialEeprom);
}

Outcome fill(Call& call) {
    const auto start = static_cast<std::uint32_t>(call.params.number("start", 0, kMaxWord));
    const auto end = static_cast<std::uint32_t>(call.params.number("end", 0, kMaxWord));
    const auto word = static_cast<std::uint32_t>(call.params.number("word", 0, kMaxWord));
    if (!call.params.ok()) return call.params.error();
    const board::Fill range = board::alignedFill(&call.session.map, start, end, word);
    std::uint32_t next = 0;
    board::Result<board::Done> filled = board::fillMemory(range, next, call.session.debug);
    if (!filled && filled.failure().kind == board::FailureKind::TooLarge) {
        // A range the fill does not take is a refused request, as the client knows it.
        board::Failure refused = filled.failure();
        refused.kind = board::FailureKind::Refused;
        return operationError(refused);
    }
    return answer(filled, [&range](board::Done) -> Json {
        return {{"count", board::fillWords(range)}};
    });
}

Outcome pageMap(Call& call) {
    const auto flags = static_cast<std::uint32_t>(call.params.number("flags", 0, 0xFFFF));
    if (!call.params.ok()) return call.params.error();
    return answer(board::setPageMap(flags, call.session.debug),
                  [](board::Done) { return empty(); });
}

Outcome boot(Call& call) {
    if (!call.params.ok()) return call.params.error();
    MethodRecord record("boot", call.session);
    return record.finish(
        answer(board::boot(call.session.debug), [](board::Done) { return empty(); }));
}

Outcome erase(Call& call) {
    if (!call.params.ok()) return call.params.error();
    MethodRecord record("erase", call.session);
    Outcome outcome = answer(board::erase(call.session.status, call.session.debug),
                             [](board::Done) { return empty(); });
    record.readAfter();
    return record.finish(std::move(outcome));
}

Outcome ramTest(Call& call) {
    board::RamTest test;
    test.pattern = static_cast<std::uint16_t>(call.params.number("pattern", 1, 6));
    test.address = static_cast<std::int32_t>(call.params.number("address", 0, kMaxWord));
    test.addressBits = static_cast<std::int16_t>(call.params.number("bits", 0, 19));
    if (!call.params.ok()) return call.params.error();
    MethodRecord record("ram-test", call.session);
    return record.finish(
        answer(board::ramTest(test, call.session.debug), [](const TEST_STATUS& t) -> Json {
            return {{"pattern", t.param1},  {"address", t.param2},   {"words", t.param3},
                    {"failures", t.result}, {"fail_buffer", t.aux1}, {"fail_words", t.aux2}};
        }));
}

// The program words of the image `file`, for the record; none when it cannot be read whole.
void recordImageWords(OperationRecord& record, const std::string& file) {
    std::uint32_t words = 0;
    OfpFault fault;
    if (record.recording() && inspectOfpFile(file.c_str(), OfpUse::Burn, &words, &fault) == 0)
        record.setWords(words);
}

// Compares the image `file` with the board, recorded as "verify": every difference, or the
// error of a verify that could not compare.
Outcome compare(Call& call, const std::string& file, Progress& progress) {
    MethodRecord record("verify", call.session);
    record->setFile(file.c_str());
    recordImageWords(*record, file);
    const board::Result<board::Verified> verified =
        board::verifyProgram(file.c_str(), call.session.status, progress, call.session.debug);
    if (!verified) return record.finish(operationError(verified.failure()));
    const std::size_t count = progress.differences().size();
    // The record keeps the verdict the loop shows; the answer is the differences themselves.
    char verdict[48];
    std::snprintf(verdict, sizeof verdict,
                  count == 1 ? "Verify complete: %zu error." : "Verify complete: %zu errors.",
                  count);
    record->finish(count == 0 ? nullptr : verdict);
    return Json{{"count", count}, {"differences", differencesJson(progress.differences())}};
}

Outcome verify(Call& call) {
    const std::string file = call.params.fileName("file");
    Progress progress(call, "verify");
    if (!call.params.ok()) return call.params.error();
    return compare(call, file, progress);
}

Outcome burn(Call& call) {
    const std::string file = call.params.fileName("file");
    const bool andVerify = call.params.flag("verify", false);
    Progress progress(call, "burn");
    if (!call.params.ok()) return call.params.error();
    MethodRecord record("burn", call.session);
    record->setFile(file.c_str());
    recordImageWords(*record, file);
    const board::Result<board::Burned> burned =
        board::burnProgram(file.c_str(), call.session.status, progress, call.session.debug);
    record.readAfter();
    if (!burned) return record.finish(operationError(burned.failure()));
    record.finish(Json::object());
    Json result = {{"packets", progress.packets()}, {"words", burned->words}};
    if (!andVerify) return result;

    Progress verifyProgress(call, "verify");
    const Outcome compared = compare(call, file, verifyProgress);
    if (const Error* error = std::get_if<Error>(&compared)) return *error;
    result["verify"] = std::get<Json>(compared);
    const std::size_t count = verifyProgress.differences().size();
    if (count == 0) return result;
    Error failed;
    failed.code = kVerifyFailed;
    failed.message =
        "Verify complete: " + std::to_string(count) + (count == 1 ? " error." : " errors.");
    failed.data = {{"kind", "verify_failed"},
                   {"count", count},
                   {"differences", result["verify"]["differences"]}};
    return failed;
}

Outcome run(Call& call) {
    const std::string file = call.params.fileName("file");
    Progress progress(call, "run");
    if (!call.params.ok()) return call.params.error();
    MethodRecord record("run", call.session);
    record->setFile(file.c_str());
    const board::Result<board::Done> ran =
        board::loadAndRun(file.c_str(), progress, call.session.debug);
    if (!ran) return record.finish(operationError(ran.failure()));
    return record.finish(
        Json{{"sections", progress.sections()}, {"address", progress.firstAddress()}});
}

Outcome loadHex(Call& call) {
    const std::string file = call.params.fileName("file");
    const auto offset = static_cast<std::int32_t>(call.params.number("offset", 0, kMaxWord, 0));
    if (!call.params.ok()) return call.params.error();
    MethodRecord record("memory-load", call.session);
    TransferProgress quiet;
    record->setFile(file.c_str());
    board::HexCursor cursor;
    const board::Result<board::HexNotes> loaded = board::loadHexFile(
        file.c_str(), offset, &call.session.map, cursor, quiet, call.session.debug);
    record->setWords(cursor.words);
    return record.finish(answer(loaded, [&cursor](const board::HexNotes&) -> Json {
        return {{"words", cursor.words},
                {"skipped_lines", hexSkipped().records},
                {"bad_checksums", hexBadChecksums().records}};
    }));
}

Outcome storeHex(Call& call) {
    const auto start = call.params.number("start", 0, kMaxWord);
    // As SM's: an end below the start stores the one word at the start.
    const auto end = std::max(call.params.number("end", 0, kMaxWord), start);
    const std::string file = call.params.fileName("file");
    const auto offset = call.params.number("offset", 0, kMaxWord, start);
    if (!call.params.ok()) return call.params.error();
    MethodRecord record("memory-store", call.session);
    TransferProgress quiet;
    board::HexCursor cursor;
    const board::Result<board::Done> stored = board::storeHexFile(
        file.c_str(), static_cast<std::int32_t>(start), static_cast<std::int32_t>(end),
        static_cast<std::int32_t>(offset), &call.session.map, cursor, quiet, call.session.debug);
    record->setWords(cursor.words);
    record->setFile(file.c_str());  // its digest is the one of the file as written
    return record.finish(answer(stored, [&cursor](board::Done) -> Json {
        return {{"words", cursor.words}};
    }));
}

const std::vector<const char*> kMapKinds = {memTypes[0], memTypes[1], memTypes[2]};

Outcome mapAdd(Call& call) {
    MEM_BLOCK block{};
    block.startAdd = static_cast<std::uint32_t>(call.params.number("start", 0, kMaxWord));
    block.endAdd = static_cast<std::uint32_t>(call.params.number("end", 0, kMaxWord));
    block.width = static_cast<std::int16_t>(call.params.number("width", 1, 4));
    block.type = static_cast<std::int16_t>(call.params.choice("kind", kMapKinds));
    if (!call.params.ok()) return call.params.error();
    if (block.width == 3) return invalidParams("\"width\" must be 1, 2 or 4");
    if (const char* refusal = board::addMapEntry(block, call.session.map)) {
        return operationError(board::failureOf(board::FailureKind::Refused, refusal));
    }
    return Json{{"blocks", call.session.map.nBlocks}};
}

Outcome mapList(Call& call) {
    if (!call.params.ok()) return call.params.error();
    Json blocks = Json::array();
    for (const MEM_BLOCK& b : board::mapEntries(call.session.map)) {
        const bool known = b.type >= 0 && b.type < 3;
        blocks.push_back({{"start", b.startAdd},
                          {"end", b.endAdd},
                          {"width", b.width},
                          {"kind", known ? memTypes[b.type] : "?"}});
    }
    return Json{{"blocks", blocks}};
}

Outcome mapClear(Call& call) {
    if (!call.params.ok()) return call.params.error();
    board::clearMap(call.session.map);
    return empty();
}

struct Method {
    const char* name;
    Outcome (*run)(Call&);
};

constexpr Method kMethods[] = {
    {"status", status},
    {"read", read},
    {"write", write},
    {"fill", fill},
    {"burn", burn},
    {"verify", verify},
    {"run", run},
    {"erase", erase},
    {"boot", boot},
    {"ram_test", ramTest},
    {"page_map", pageMap},
    {"eeprom_read", eepromRead},
    {"eeprom_write", eepromWrite},
    {"load_hex", loadHex},
    {"store_hex", storeHex},
    {"map_add", mapAdd},
    {"map_list", mapList},
    {"map_clear", mapClear},
};

}  // namespace

Outcome carryOut(const Request& request, Session& session, Output& output) {
    for (const Method& m : kMethods) {
        if (request.method != m.name) continue;
        Call call{request, session, output, Params(request.params)};
        return m.run(call);
    }
    return methodNotFound(request.method);
}

}  // namespace rpc

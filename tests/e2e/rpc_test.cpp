// The program face end to end: `quendar --rpc` takes requests on standard input against
// quendar-sim and answers each on standard output, with the board's faults as error objects.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/images.h"
#include "support/json_lines.h"
#include "support/temp_files.h"

namespace {

using Json = nlohmann::ordered_json;

// A request line of method `method` with `params` (none when null) and id `id`.
std::string call(int id, const char* method, const Json& params = nullptr) {
    Json request = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (!params.is_null()) request["params"] = params;
    return request.dump();
}

// What a run of the face gave: its status, every line of its standard output parsed, and its
// standard error.
struct FaceRun {
    int status = -1;
    std::vector<Json> lines;
    std::string err;
    // The response to the call `id`; null when there is none.
    Json response(int id) const {
        for (const Json& l : lines)
            if (l.is_object() && l.contains("id") && l["id"] == id) return l;
        return nullptr;
    }
};

// Runs `quendar --rpc ARGS` in `dir` with `requests` as its standard input, a line each.
FaceRun runFace(const test::TempDir& dir, const std::vector<std::string>& args,
                const std::vector<std::string>& requests, double timeoutSec = 60) {
    const std::string input = dir.path("requests.jsonl");
    {
        std::ofstream out(input);
        for (const std::string& r : requests) out << r << "\n";
    }
    std::vector<std::string> command = {"sh",
                                        "-c",
                                        "cd \"$1\" && f=$2 && shift 2 && exec \"$@\" <\"$f\"",
                                        "sh",
                                        dir.path(),
                                        input,
                                        e2e::quendarPath(),
                                        "--rpc"};
    command.insert(command.end(), args.begin(), args.end());
    const e2e::Run run = e2e::runProgram(command, timeoutSec);
    FaceRun face;
    face.status = run.status;
    face.err = run.err;
    std::size_t at = 0;
    while (at < run.out.size()) {
        const std::size_t end = run.out.find('\n', at);
        // Every byte of standard output is a JSON line: a stray text fails the parse here.
        face.lines.push_back(Json::parse(run.out.substr(at, end - at)));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return face;
}

class Rpc : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_ = std::make_unique<e2e::Sim>(dir_.path(), options());
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        image_ = dir_.path("prog.ser");
        test::writeImage(image_, test::burnImage(300), true);
    }
    virtual std::vector<std::string> options() { return {}; }

    test::TempDir dir_;
    std::unique_ptr<e2e::Sim> sim_;
    std::string image_;
};

TEST_F(Rpc, EveryMethodAnswersWithItsResult) {
    const std::string hex = dir_.path("mem.hex");
    const FaceRun face =
        runFace(dir_, {"-l" + sim_->line()},
                {
                    call(1, "status"),
                    call(2, "write", {{"address", 0x809800}, {"words", {1, 2, 0xFFFFFFFFu}}}),
                    call(3, "read", {{"address", 0x809800}, {"count", 3}}),
                    call(4, "fill", {{"start", 0x809900}, {"end", 0x80990F}, {"word", 7}}),
                    call(5, "burn", {{"file", image_}, {"verify", true}}),
                    call(6, "verify", {{"file", image_}}),
                    call(7, "ram_test", {{"pattern", 2}, {"address", 0x809800}, {"bits", 4}}),
                    call(8, "page_map", {{"flags", 3}}),
                    call(9, "eeprom_write", {{"address", 0x10}, {"words", {5, 6}}}),
                    call(10, "eeprom_read", {{"address", 0x10}, {"count", 2}}),
                    call(11, "store_hex", {{"start", 0x809800}, {"end", 0x809802}, {"file", hex}}),
                    call(12, "load_hex", {{"file", hex}, {"offset", 0x100}}),
                    call(13, "map_clear"),
                    call(14, "map_add",
                         {{"start", 0x809800}, {"end", 0x809FFF}, {"width", 4}, {"kind", "RAM"}}),
                    call(15, "map_list"),
                    call(16, "run", {{"file", image_}}),
                    call(17, "erase"),
                    call(18, "boot"),
                });
    EXPECT_EQ(face.status, 0) << face.err;
    ASSERT_EQ(face.lines.size(), 18u) << face.err;
    for (std::size_t i = 0; i < face.lines.size(); ++i) {
        EXPECT_EQ(face.lines[i]["id"], i + 1);  // in request order
        EXPECT_TRUE(face.lines[i].contains("result")) << face.lines[i].dump();
    }
    EXPECT_EQ(face.response(1)["result"]["boot_loader"], "qsim1.0");
    EXPECT_EQ(face.response(1)["result"]["active"], -1);
    EXPECT_EQ(face.response(2)["result"], (Json{{"count", 3}}));
    EXPECT_EQ(face.response(3)["result"]["words"], (Json{1, 2, 0xFFFFFFFFu}));
    EXPECT_EQ(face.response(4)["result"], (Json{{"count", 16}}));
    EXPECT_EQ(face.response(5)["result"],
              (Json{{"packets", 3},
                    {"words", 300},
                    {"verify", {{"count", 0}, {"differences", Json::array()}}}}));
    EXPECT_EQ(face.response(6)["result"], (Json{{"count", 0}, {"differences", Json::array()}}));
    EXPECT_EQ(face.response(7)["result"]["pattern"], 2);
    EXPECT_EQ(face.response(7)["result"]["address"], 0x809800);
    EXPECT_EQ(face.response(7)["result"]["failures"], 0);
    EXPECT_EQ(face.response(10)["result"]["words"], (Json{5, 6}));
    EXPECT_EQ(face.response(11)["result"], (Json{{"words", 3}}));
    EXPECT_EQ(face.response(12)["result"],
              (Json{{"words", 3}, {"skipped_lines", 0}, {"bad_checksums", 0}}));
    EXPECT_EQ(face.response(14)["result"], (Json{{"blocks", 1}}));
    EXPECT_EQ(
        face.response(15)["result"]["blocks"],
        (Json::array({{{"start", 0x809800}, {"end", 0x809FFF}, {"width", 4}, {"kind", "RAM"}}})));
    EXPECT_EQ(face.response(16)["result"]["sections"], 5);
    EXPECT_EQ(face.response(17)["result"], Json::object());
    // The wake-up's line goes to standard error with the rest of the tool's texts.
    EXPECT_NE(face.err.find("Reset target system now ..."), std::string::npos);

    // The board holds what the requests wrote: the hex load put the stored words at 0x100
    // further on (file address 0 is target address 0x100).
    const FaceRun after =
        runFace(dir_, {"-n", "-l" + sim_->line()},
                {call(1, "read", {{"address", 0x100}, {"count", 3}}),
                 call(2, "read", {{"address", 0x809900}, {"count", 17}}), call(3, "status")});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.response(1)["result"]["words"], (Json{1, 2, 0xFFFFFFFFu}));
    ASSERT_EQ(after.lines.size(), 3u) << after.err;
    const Json filled = after.response(2)["result"]["words"];
    EXPECT_EQ(filled[0], 7);
    EXPECT_EQ(filled[15], 7);
    EXPECT_NE(filled[16], 7);
    EXPECT_EQ(after.response(3)["result"]["active"], -1);  // the erase took the program
}

TEST_F(Rpc, ProgressComesBeforeTheResponseAndEndOfInputGivesTheStatus) {
    const FaceRun face =
        runFace(dir_, {"-l" + sim_->line()},
                {call(1, "burn", {{"file", image_}, {"progress", true}}),
                 call(2, "read", {{"address", 0x809800}, {"count", 200}, {"progress", true}})});
    EXPECT_EQ(face.status, 0);
    ASSERT_EQ(face.lines.size(), 3u + 1u + 2u + 1u);
    for (int done = 1; done <= 3; ++done)
        EXPECT_EQ(
            face.lines[std::size_t(done - 1)],
            (Json{{"jsonrpc", "2.0"},
                  {"method", "progress"},
                  {"params", {{"id", 1}, {"operation", "burn"}, {"done", done}, {"total", 3}}}}));
    EXPECT_EQ(face.lines[3]["id"], 1);
    EXPECT_EQ(face.lines[4]["params"]["done"], 128);
    EXPECT_EQ(face.lines[5]["params"]["done"], 200);
    EXPECT_EQ(face.lines[6]["id"], 2);

    // One failed request among good ones: every one answered, status 1.
    const FaceRun failed =
        runFace(dir_, {"-n", "-l" + sim_->line()},
                {call(1, "map_list"), "not json", call(2, "verify", {{"file", "missing.ser"}}),
                 call(3, "map_list")});
    EXPECT_EQ(failed.status, 1);
    ASSERT_EQ(failed.lines.size(), 4u);
    EXPECT_EQ(failed.lines[1]["error"]["code"], -32700);
    EXPECT_EQ(failed.response(2)["error"]["code"], -32006);
    EXPECT_EQ(failed.response(2)["error"]["data"]["kind"], "file_refused");
    EXPECT_EQ(failed.response(2)["error"]["data"]["reason"],
              "Cannot open missing.ser: no such file");
    EXPECT_TRUE(failed.response(3).contains("result"));
    // After -n no key is asked for: standard input carries the requests.
    EXPECT_EQ(failed.err.find("Press any key"), std::string::npos);
}

TEST_F(Rpc, WithRecordEachOperationLeavesItsLine) {
    const std::string record = dir_.path("record.jsonl");
    const FaceRun face = runFace(
        dir_, {"-l" + sim_->line(), "--record", record},
        {call(1, "burn", {{"file", image_}}), call(2, "read", {{"address", 0}, {"count", 1}}),
         call(3, "verify", {{"file", image_}}), call(4, "erase"),
         call(5, "run", {{"file", "missing.ser"}})});
    EXPECT_EQ(face.status, 1);
    const std::vector<Json> lines = test::jsonLines(record);
    ASSERT_EQ(lines.size(), 4u);  // the read is no operation the record keeps
    EXPECT_EQ(lines[0]["operation"], "burn");
    EXPECT_EQ(lines[0]["words"], 300);
    EXPECT_EQ(lines[0]["result"], "ok");
    EXPECT_NE(lines[0]["after"]["checksum"], lines[0]["before"]["checksum"]);
    EXPECT_EQ(lines[1]["operation"], "verify");
    EXPECT_EQ(lines[1]["result"], "ok");
    EXPECT_EQ(lines[2]["operation"], "erase");
    EXPECT_EQ(lines[2]["after"]["checksum"], "0x00000000");
    EXPECT_EQ(lines[3]["operation"], "run");
    EXPECT_EQ(lines[3]["result"], face.response(5)["error"]["message"]);
}

// The packet after the wake-up's status query is the request's first.
TEST(RpcFaults, ANakedPacketIsAnErrorObjectAndTheNextRequestWorks) {
    test::TempDir dir;
    e2e::Sim sim(dir.path(), {"--fault", "nak@2"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    const FaceRun face = runFace(dir, {"-l" + sim.line()},
                                 {call(1, "read", {{"address", 0x809800}, {"count", 1}}),
                                  call(2, "read", {{"address", 0x809800}, {"count", 1}})});
    EXPECT_EQ(face.status, 1);
    ASSERT_EQ(face.lines.size(), 2u);
    EXPECT_EQ(face.lines[0]["error"]["code"], -32002);
    EXPECT_EQ(face.lines[0]["error"]["message"], "Examine - comm error");
    EXPECT_EQ(face.lines[0]["error"]["data"]["kind"], "nak");
    EXPECT_TRUE(face.lines[1].contains("result"));
}

TEST(RpcFaults, ASilentPacketIsNoAnswerAndALateOneNeverPassesAsTheNext) {
    struct Case {
        const char* fault;
        const char* method;
        Json params;
        int code;
        const char* kind;
    } cases[] = {
        {"silent@2", "boot", nullptr, -32001, "no_answer"},
        {"late@2", "read", {{"address", 0x809800}, {"count", 1}}, -32001, "no_answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        test::TempDir dir;
        e2e::Sim sim(dir.path(), {"--fault", c.fault});
        ASSERT_TRUE(sim.ok()) << sim.error();
        const FaceRun face = runFace(dir, {"-l" + sim.line()},
                                     {call(1, c.method, c.params),
                                      call(2, "write", {{"address", 0x809800}, {"words", {42}}}),
                                      call(3, "read", {{"address", 0x809800}, {"count", 1}})});
        EXPECT_EQ(face.status, 1);
        ASSERT_EQ(face.lines.size(), 3u) << face.err;
        EXPECT_EQ(face.lines[0]["error"]["code"], c.code);
        EXPECT_EQ(face.lines[0]["error"]["data"]["kind"], c.kind);
        EXPECT_TRUE(face.lines[1].contains("result")) << face.lines[1].dump();
        EXPECT_EQ(face.lines[2]["result"]["words"], (Json{42}));
    }
}

}  // namespace

// The request reader, the parameters and the error mapping of the program face, on the
// scripted target: what a line is answered with, and what reaches the board.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "rpc/protocol.h"
#include "rpc/server.h"
#include "support/fake_link.h"
#include "support/temp_files.h"

namespace {

using rpc::Json;

// A face on the scripted target, its answers gathered in a file.
class Face {
  public:
    Face() : file_(std::tmpfile()), output_(fileno(file_)) {
        session.status = link.status;
        session.map.nBlocks = 0;
    }
    ~Face() { std::fclose(file_); }

    // Answers `line`; true when every request of it succeeded.
    bool answer(const std::string& line) { return rpc::answerLine(line, session, output_); }
    // Every line written so far, each parsed.
    std::vector<Json> written() {
        std::vector<Json> lines;
        std::rewind(file_);
        char buf[1 << 16];
        while (std::fgets(buf, sizeof buf, file_) != nullptr) lines.push_back(Json::parse(buf));
        return lines;
    }

    test::FakeLink link;
    rpc::Session session;

  private:
    std::FILE* file_;
    rpc::Output output_;
};

TEST(Requests, AMalformedLineIsAnsweredWithItsErrorAndSendsNothing) {
    struct Case {
        const char* what;
        const char* line;
        int code;
        Json id;
    } cases[] = {
        {"not JSON", "status", -32700, nullptr},
        {"cut short", R"({"jsonrpc":"2.0","id":1,"method":"status")", -32700, nullptr},
        {"two values", R"({"jsonrpc":"2.0","id":1,"method":"status"} {})", -32700, nullptr},
        {"ill-formed UTF-8", "{\"jsonrpc\":\"2.0\",\"id\":\"\xff\",\"method\":\"status\"}", -32700,
         nullptr},
        {"a number", "5", -32600, nullptr},
        {"a string", R"("status")", -32600, nullptr},
        {"an empty batch", "[]", -32600, nullptr},
        {"no jsonrpc", R"({"id":1,"method":"status"})", -32600, 1},
        {"jsonrpc 1.0", R"({"jsonrpc":"1.0","id":1,"method":"status"})", -32600, 1},
        {"no method", R"({"jsonrpc":"2.0","id":"a"})", -32600, "a"},
        {"method not a string", R"({"jsonrpc":"2.0","id":1,"method":7})", -32600, 1},
        {"params by position", R"({"jsonrpc":"2.0","id":1,"method":"read","params":[1,2]})", -32600,
         1},
        {"a misspelt member", R"({"jsonrpc":"2.0","id":1,"method":"read","param":{}})", -32600, 1},
        {"an id that is an object", R"({"jsonrpc":"2.0","id":{},"method":"status"})", -32600,
         nullptr},
        {"an unknown method", R"({"jsonrpc":"2.0","id":2,"method":"format_disk"})", -32601, 2},
        {"a method's name in capitals", R"({"jsonrpc":"2.0","id":2,"method":"STATUS"})", -32601, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Face face;
        EXPECT_FALSE(face.answer(c.line));
        const std::vector<Json> lines = face.written();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["jsonrpc"], "2.0");
        EXPECT_EQ(lines[0]["id"], c.id);
        EXPECT_EQ(lines[0]["error"]["code"], c.code);
        EXPECT_TRUE(lines[0]["error"]["data"]["kind"].is_string());
        EXPECT_TRUE(face.link.sent.empty());
    }
}

TEST(Requests, BadParametersAreRefusedBeforeAnyPacket) {
    struct Case {
        const char* method;
        const char* params;  // the params object
        const char* named;   // the parameter the message names
    } cases[] = {
        {"read", R"({"address":1})", "count"},
        {"read", R"({"count":1})", "address"},
        {"read", R"({"address":1,"count":0})", "count"},
        {"read", R"({"address":1,"count":65537})", "count"},
        {"read", R"({"address":1,"count":1.5})", "count"},
        {"read", R"({"address":1,"count":2.0})", "count"},
        {"read", R"({"address":1,"count":"3"})", "count"},
        {"read", R"({"address":-1,"count":1})", "address"},
        {"read", R"({"address":4294967296,"count":1})", "address"},
        {"read", R"({"address":1,"count":1,"progress":"yes"})", "progress"},
        {"read", R"({"address":1,"count":1,"verbose":true})", "verbose"},
        {"read", R"({"address":4294967295,"count":2})", "count"},
        {"write", R"({"address":1,"words":[]})", "words"},
        {"write", R"({"address":1,"words":[1,-1]})", "words"},
        {"write", R"({"address":1,"words":[4294967296]})", "words"},
        {"write", R"({"address":1,"words":7})", "words"},
        {"fill", R"({"start":1,"end":2})", "word"},
        {"burn", R"({"file":""})", "file"},
        {"burn", R"({"file":"a.ser\u0000.bin"})", "file"},
        {"burn", R"({"file":"a.ser","verify":1})", "verify"},
        {"verify", R"({})", "file"},
        {"run", R"({"file":["a.ser"]})", "file"},
        {"ram_test", R"({"pattern":7,"address":0,"bits":4})", "pattern"},
        {"ram_test", R"({"pattern":0,"address":0,"bits":4})", "pattern"},
        {"ram_test", R"({"pattern":1,"address":0,"bits":20})", "bits"},
        {"page_map", R"({"flags":65536})", "flags"},
        {"status", R"({"address":1})", "address"},
        {"erase", R"({"now":true})", "now"},
        {"eeprom_read", R"({"address":0,"count":0})", "count"},
        {"eeprom_write", R"({"address":0})", "words"},
        {"load_hex", R"({"file":"a.hex","offset":-4})", "offset"},
        {"store_hex", R"({"start":0,"end":4})", "file"},
        {"map_add", R"({"start":0,"end":4,"width":3,"kind":"RAM"})", "width"},
        {"map_add", R"({"start":0,"end":4,"width":4,"kind":"ROM"})", "kind"},
        {"map_add", R"({"start":0,"end":4,"width":4,"kind":"ram"})", "kind"},
        {"map_clear", R"({"all":true})", "all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.params);
        Face face;
        face.session.map.nBlocks = 0;
        const std::string line = std::string(R"({"jsonrpc":"2.0","id":9,"method":")") + c.method +
                                 R"(","params":)" + c.params + "}";
        EXPECT_FALSE(face.answer(line));
        const std::vector<Json> lines = face.written();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["id"], 9);
        EXPECT_EQ(lines[0]["error"]["code"], -32602);
        EXPECT_EQ(lines[0]["error"]["data"]["kind"], "invalid_params");
        EXPECT_NE(lines[0]["error"]["message"].get<std::string>().find(c.named), std::string::npos);
        EXPECT_TRUE(face.link.sent.empty());
        EXPECT_EQ(face.session.map.nBlocks, 0);
    }
}

TEST(Requests, ABatchIsAnsweredInOrderWithoutItsNotifications) {
    Face face;
    face.link.memory[0x809800] = 0x12345678;
    EXPECT_FALSE(face.answer(
        R"([{"jsonrpc":"2.0","id":1,"method":"read","params":{"address":8427520,"count":1}},)"
        R"({"jsonrpc":"2.0","method":"page_map","params":{"flags":3}},)"
        R"(7,)"
        R"({"jsonrpc":"2.0","id":"x","method":"nope"},[]])"));
    const std::vector<Json> lines = face.written();
    ASSERT_EQ(lines.size(), 1u);
    const Json& batch = lines[0];
    ASSERT_TRUE(batch.is_array());
    ASSERT_EQ(batch.size(), 4u);
    EXPECT_EQ(batch[0]["id"], 1);
    EXPECT_EQ(batch[0]["result"]["words"], Json::array({0x12345678}));
    EXPECT_EQ(batch[1]["error"]["code"], -32600);
    EXPECT_EQ(batch[2]["id"], "x");
    EXPECT_EQ(batch[2]["error"]["code"], -32601);
    EXPECT_EQ(batch[3]["error"]["code"], -32600);
    // The read and the notification's page map, nothing for the rest.
    ASSERT_EQ(face.link.sent.size(), 2u);
    EXPECT_EQ(face.link.sent[0].command(), READ_MEMORY);
    EXPECT_EQ(face.link.sent[1].command(), SET_PAGE_MAP);
}

TEST(Requests, ANotificationIsCarriedOutUnansweredAndItsFailureStillCounts) {
    Face face;
    EXPECT_TRUE(face.answer(R"({"jsonrpc":"2.0","method":"boot"})"));
    EXPECT_FALSE(face.answer(R"({"jsonrpc":"2.0","method":"nope"})"));
    face.link.script[2] = {{test::kNakByte, 0.0}};
    EXPECT_FALSE(face.answer(R"([{"jsonrpc":"2.0","method":"boot"}])"));
    EXPECT_TRUE(face.written().empty());
    EXPECT_EQ(face.link.sent.size(), 2u);
}

// A read of more words than a packet holds goes out 128 words a packet, each at the address
// the words before it reached at the map's width.
TEST(Requests, AReadLongerThanAPacketStepsByTheMapsWidth) {
    Face face;
    face.session.map.nBlocks = 1;
    face.session.map.mem[0] = MEM_BLOCK{0x600000, 0x607FFF, 1, 2};
    face.link.readStep = 4;
    for (std::uint32_t i = 0; i < 300; ++i) face.link.memory[0x600000 + 4 * i] = i;
    EXPECT_TRUE(face.answer(
        R"({"jsonrpc":"2.0","id":1,"method":"read","params":{"address":6291456,"count":300}})"));
    const std::vector<Json> lines = face.written();
    ASSERT_EQ(lines.size(), 1u);
    const Json& words = lines[0]["result"]["words"];
    ASSERT_EQ(words.size(), 300u);
    for (std::uint32_t i = 0; i < 300; ++i) ASSERT_EQ(words[i], i);
    ASSERT_EQ(face.link.sent.size(), 3u);
    EXPECT_EQ(face.link.sent[0].aux(), 0x600000u);
    EXPECT_EQ(face.link.sent[1].aux(), 0x600000u + 128 * 4);
    EXPECT_EQ(face.link.sent[2].aux(), 0x600000u + 256 * 4);
    EXPECT_EQ(face.link.sent[2].blockNum(), 44);
}

TEST(Errors, EachFailureKindHasItsCodeAndKindWithTheLoopsMessage) {
    struct Case {
        board::FailureKind kind;
        int code;
        const char* name;
    } cases[] = {
        {board::FailureKind::NoAnswer, -32001, "no_answer"},
        {board::FailureKind::Nak, -32002, "nak"},
        {board::FailureKind::OutOfStep, -32003, "out_of_step"},
        {board::FailureKind::Spoiled, -32004, "spoiled_byte"},
        {board::FailureKind::LostLine, -32005, "lost_line"},
        {board::FailureKind::FileRefused, -32006, "file_refused"},
        {board::FailureKind::BadImage, -32007, "bad_image"},
        {board::FailureKind::TooLarge, -32008, "too_large"},
        {board::FailureKind::NoProgram, -32009, "no_program"},
        {board::FailureKind::FileError, -32010, "file_error"},
        {board::FailureKind::Refused, -32012, "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board::Failure failure;
        failure.kind = c.kind;
        failure.message = "Examine - comm error - press any key to continue";
        const rpc::Error e = rpc::operationError(failure);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.data["kind"], c.name);
        EXPECT_EQ(e.message, "Examine - comm error");  // the screen's key prompt left out
    }
}

TEST(Errors, TheNotesOfAFailureAreItsData) {
    board::Failure image;
    image.kind = board::FailureKind::BadImage;
    image.message = "Burn refused - nothing burned - press any key to continue";
    image.note = "Error - unexpected end of file -1 .";
    image.secondNote = "ends in section 5";
    const rpc::Error bad = rpc::operationError(image);
    EXPECT_EQ(bad.message, "Burn refused - nothing burned");
    EXPECT_EQ(bad.data, (Json{{"kind", "bad_image"},
                              {"note", "Error - unexpected end of file -1 ."},
                              {"where", "ends in section 5"}}));

    board::Failure file;
    file.kind = board::FailureKind::FileRefused;
    file.message = "Load error - press any key to continue";
    file.note = "Cannot open x.hex: no such file";
    EXPECT_EQ(rpc::operationError(file).data,
              (Json{{"kind", "file_refused"}, {"reason", "Cannot open x.hex: no such file"}}));
}

// Lines written into a pipe, read back by the face's reader with a small limit.
std::vector<std::string> linesOf(const std::string& bytes, std::size_t limit,
                                 std::vector<bool>* tooLong = nullptr) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fds[1]);
    rpc::LineReader reader(fds[0], limit);
    std::vector<std::string> lines;
    std::string line;
    bool over = false;
    while (reader.next(line, over)) {
        lines.push_back(line);
        if (tooLong != nullptr) tooLong->push_back(over);
    }
    close(fds[0]);
    return lines;
}

TEST(Lines, ALineOverTheLimitIsSkippedWholeAndTheNextOneRead) {
    std::vector<bool> over;
    EXPECT_EQ(linesOf("abc\n0123456789ABC\nde\n\nlast", 8, &over),
              (std::vector<std::string>{"abc", "", "de", "", "last"}));
    EXPECT_EQ(over, (std::vector<bool>{false, true, false, false, false}));
    // A line of exactly the limit is kept.
    EXPECT_EQ(linesOf("01234567\n", 8), std::vector<std::string>{"01234567"});
    EXPECT_TRUE(linesOf("", 8).empty());
}

// An input that fails is no end of input: the reader says why, and a non-blocking input that
// has nothing yet is waited for, not taken as the end.
TEST(Lines, AFailedReadIsToldAndAnEmptyNonBlockingInputWaitedFor) {
    test::TempDir dir;
    const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    rpc::LineReader broken(folder);
    std::string line;
    bool over = false;
    EXPECT_FALSE(broken.next(line, over));
    EXPECT_EQ(broken.failed(), EISDIR);
    close(folder);

    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    std::thread writer([&] {
        usleep(50000);
        EXPECT_EQ(write(fds[1], "late\n", 5), 5);
        close(fds[1]);
    });
    rpc::LineReader reader(fds[0]);
    EXPECT_TRUE(reader.next(line, over));
    EXPECT_EQ(line, "late");
    EXPECT_FALSE(reader.next(line, over));
    EXPECT_EQ(reader.failed(), 0);
    writer.join();
    close(fds[0]);
}

TEST(Lines, TheRunsStatusSaysWhetherEveryRequestSucceeded) {
    struct Case {
        const char* what;
        const char* input;
        int status;
        std::size_t answers;
    } cases[] = {
        {"nothing at all", "", 0, 0},
        {"blank lines only", "\n \r\n\t\n", 0, 0},
        {"a good request",
         R"({"jsonrpc":"2.0","id":1,"method":"map_list"})"
         "\n",
         0, 1},
        {"a bad one after it",
         R"({"jsonrpc":"2.0","id":1,"method":"map_list"})"
         "\n"
         R"({"jsonrpc":"2.0","id":2})",
         1, 2},
        {"a line over 1 MiB", nullptr, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeLink link;
        std::string input = c.input != nullptr ? c.input : "";
        if (c.input == nullptr)
            input = std::string(rpc::kMaxLineBytes + 1, ' ') + "\n" +
                    R"({"jsonrpc":"2.0","id":1,"method":"map_list"})" + "\n";
        char path[] = "/tmp/rpc-requests-XXXXXX";
        const int in = mkstemp(path);
        ASSERT_GE(in, 0);
        unlink(path);
        ASSERT_EQ(write(in, input.data(), input.size()), ssize_t(input.size()));
        lseek(in, 0, SEEK_SET);
        std::FILE* out = std::tmpfile();
        rpc::Output output(fileno(out));
        rpc::Session session;
        EXPECT_EQ(rpc::serve(in, output, session), c.status);
        close(in);
        std::rewind(out);
        std::size_t answers = 0;
        for (int ch; (ch = std::fgetc(out)) != EOF;) answers += ch == '\n';
        std::fclose(out);
        EXPECT_EQ(answers, c.answers);
        EXPECT_TRUE(link.sent.empty());
    }
}

}  // namespace

namespace {

// A store whose end lies below its start stores the one word at the start, as SM does, where
// the count of words would otherwise wrap round to four thousand million.
TEST(Requests, AStoreWithItsEndBelowItsStartStoresOneWord) {
    test::TempDir dir;
    Face face;
    face.link.memory[0x809800] = 0xCAFEF00D;
    const std::string line =
        R"({"jsonrpc":"2.0","id":1,"method":"store_hex","params":{"start":8427520,"end":16,"file":")" +
        dir.path("m.hex") + R"("}})";
    EXPECT_TRUE(face.answer(line));
    const std::vector<Json> lines = face.written();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["result"], (Json{{"words", 1}}));
    ASSERT_EQ(face.link.sent.size(), 1u);
    EXPECT_EQ(face.link.sent[0].blockNum(), 1);
}

}  // namespace

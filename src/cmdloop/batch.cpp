// The batch side of the loop's input: opening a file, the lines of a pass and the passes.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cmdloop/input.h"
#include "cmdloop/layout.h"
#include "cmdloop/messages.h"
#include "frame/batchname.h"
#include "frame/screenio.h"
#include "platform/regular_file.h"

namespace {

constexpr std::int16_t kCounterFirstCol = 75;  // five digits hold the largest count
constexpr const char* kOpenError = "Error Opening File. Press any key to continue";

// The open error, with why on the note row.
void sayNotOpened(const char* name, const char* why) {
    char note[kNoteSize];
    fileNote(note, "Cannot open", name, why);
    loopMessage(kOpenError, note);
}

// `name` opened for a pass: only a regular file, which yields its lines and ends (a
// directory yields none, a device may never end, a FIFO blocks); null after the open error.
std::FILE* openForReading(const char* name) {
    std::FILE* f = platform::openRegularFile(name, "r");
    if (f == nullptr) sayNotOpened(name, platform::openProblem(errno));
    return f;
}

// One line of `f` into `line`: up to kBatchLineChars characters, its line feed consumed, a CR
// before it dropped. The line end that follows a line of exactly kBatchLineChars belongs to
// it, so such a line is not followed by an empty one. False at the end with nothing read.
bool readBatchLine(std::FILE* f, char* line, std::size_t size) {
    const std::size_t limit = std::min(size - 1, kBatchLineChars);
    std::size_t n = 0;
    bool any = false;
    bool ended = false;
    int c = 0;
    while (n < limit && (c = std::getc(f)) != EOF) {
        any = true;
        if (c == '\n') {
            ended = true;
            break;
        }
        line[n++] = static_cast<char>(c);
    }
    if (!ended && n == limit) {
        c = std::getc(f);
        if (c == '\r') c = std::getc(f);  // a lone CR at the cut is dropped
        if (c != '\n' && c != EOF) std::ungetc(c, f);
    }
    if (n > 0 && line[n - 1] == '\r') --n;
    line[n] = '\0';
    return any;
}

}  // namespace

void LoopInput::closeBatchFile() {
    if (fpBatch == nullptr) return;
    std::fclose(fpBatch);
    fpBatch = nullptr;
}

void LoopInput::resetBatch() {
    closeBatchFile();
    batchFileActive = 0;
    batchCount = 0;
}

void LoopInput::startupBatch(const char* batchFile) {
    if (batchNameHasBlank(batchFile)) {  // BA would take its first word for the name
        sayNotOpened(batchFile, kBatchNameBlank);
        batchFileActive = 1;  // as a BA whose file failed to open: the first line request ends it
        batchCount = 1;
        return;
    }
    std::snprintf(input_data, sizeof input_data, "dummy BA %s", batchFile);
    char first[8];
    getInput("", first, 0);
    keepLinePlace(LineSource::StartUp);  // the BA line the command line stands for
}

bool LoopInput::openBatch() {
    std::size_t length = 0;
    if (!getInput("Batch Filename : ", batch_filename, sizeof batch_filename, kParamRow, &length))
        return false;
    if (length >= sizeof batch_filename) batch_filename[0] = '\0';  // a cut name is another file
    fpBatch = batch_filename[0] != '\0' ? openForReading(batch_filename) : nullptr;
    batchLines = 0;
    if (batch_filename[0] == '\0') loopMessage(kOpenError);
    return fpBatch != nullptr;
}

void LoopInput::showBatchCounter() {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", std::max<int>(batchCount, 0));
    const auto col = static_cast<std::int16_t>(kLastColumn + 1 - std::strlen(text));
    if (col > kCounterFirstCol)
        clearBlock(kHeadingRow, kCounterFirstCol, kHeadingRow, col - 1, kNormal);
    print(text, kHeadingRow, col, kReverse);
}

bool LoopInput::nextBatchLine(char* line, std::size_t size) {
    if (fpBatch != nullptr && readBatchLine(fpBatch, line, size)) return true;
    closeBatchFile();
    --batchCount;
    if (batchCount > 0) {  // the next pass, from the file as it is now
        showBatchCounter();
        fpBatch = openForReading(batch_filename);
        batchLines = 0;
        if (fpBatch == nullptr) {
            clearMessageRows();
        } else if (readBatchLine(fpBatch, line, size)) {
            return true;
        }
        closeBatchFile();
    }
    clearBlock(kHeadingRow, kCounterFirstCol, kHeadingRow, kLastColumn, kNormal);
    batchFileActive = 0;
    batchCount = 0;
    return false;
}

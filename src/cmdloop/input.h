// The loop's input: lines cut into blank-separated tokens, one token per prompt, from the
// keyboard or from a batch file. Every answer the loop and its commands read comes through
// one LoopInput.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cmdloop/history.h"
#include "frame/args.h"

inline constexpr std::size_t kInputLineSize = 100;
inline constexpr std::size_t kBatchNameSize = 50;
inline constexpr std::size_t kBatchLineChars = 79;  // the rest of a longer line is the next line

// The input line and the batch that may feed it; cmdLoop owns one for its run.
class LoopInput {
  public:
    LoopInput() = default;
    LoopInput(const LoopInput&) = delete;
    LoopInput& operator=(const LoopInput&) = delete;
    // Lets go of a batch file still open.
    ~LoopInput();

    // Takes the next token of input_data into `answer`, cut to `size` (zero included); when
    // the line has no token left, shows `display` on `row` (cleared first) and reads a new
    // line. False at end of input (then `answer` is empty). Returns the token's full length
    // in *length when it is given.
    bool getInput(const char* display, char* answer, std::size_t size, std::int16_t row,
                  std::size_t* length = nullptr);
    // getInput into a whole array.
    template <std::size_t N>
    bool getInput(const char* display, char (&answer)[N], std::int16_t row) {
        return getInput(display, answer, N, row);
    }
    // getInput, then "$n" (n a digit, 0 when none follows) becomes fn's name n when fn holds
    // it. A typed name that does not fit `size` is refused: `ans` is left empty and the result
    // is false, as at end of input (endOfInput() tells the two apart).
    bool getFName(const char* query, char* ans, std::size_t size, std::int16_t row,
                  const FILE_NAMES* fn);
    // getFName into a whole array.
    template <std::size_t N>
    bool getFName(const char* query, char (&ans)[N], std::int16_t row, const FILE_NAMES* fn) {
        return getFName(query, ans, N, row, fn);
    }
    // An address prompt on `row`: '.' keeps `address`, a hexadecimal answer replaces it.
    void askAddress(const char* prompt, std::int32_t& address, std::int16_t row);

    // True once a line was asked for and standard input had ended.
    bool endOfInput() const { return inputEnded; }
    // The prompt that was showing when standard input ended; "" before that.
    const char* endedAtPrompt() const { return endedAt; }

    // Where the last line taken came from: its text as read, its number in its source, and
    // the batch file's name (nullptr: standard input). Number 0 is the start-up batch's line.
    struct LinePlace {
        const char* text;
        unsigned number;
        const char* batch;
    };
    // The place of the line the last token was taken from.
    LinePlace linePlace() const;
    // Drops what is left of the current line.
    void dropInputLine() { input_data[0] = '\0'; }
    // Takes the rest of the current line, blanks and all, into `text` (kInputLineSize bytes).
    void takeRestOfLine(char* text);
    // Starts afresh: no line held, the end of input forgotten.
    void resetInput();

    // The batch side (batch.cpp).
    // No batch: the file closed, the state cleared (the counter on the screen is left alone).
    void resetBatch();
    // Puts "dummy BA <batchFile>" into the input line and takes "dummy" off it, so that the
    // loop's first command is BA with the file's name. A name with a blank is refused with
    // the open error on row 21 and a key wait, and the batch ends at the first line request,
    // as BA's does whose file failed to open.
    void startupBatch(const char* batchFile);
    // BA and MB: asks for the file name ("Batch Filename : ") and opens it as fpBatch, when it
    // is a regular file. A file that cannot be opened (why on row 23), or a name too long for
    // batch_filename, is said on row 21 with a key wait; false then and fpBatch is nullptr.
    bool openBatch();
    // Shows batchCount on row 0, "%03d" in reverse at column 77; a count of 1000 and more
    // starts further left (columns 75 to 79 hold up to 32767), the columns left of it blank.
    void showBatchCounter();

    // The current input line; what is left of it after the tokens already taken. Its first
    // byte is 0 when no line is held.
    char input_data[kInputLineSize] = {};
    // Standard input has ended.
    bool inputEnded = false;
    // The prompt showing when it ended.
    const char* endedAt = "";
    std::FILE* fpBatch = nullptr;              // the open batch file; nullptr when none is open
    std::int16_t batchFileActive = 0;          // 1 while input lines come from the batch
    std::int16_t batchCount = 0;               // passes still to run, the current one included
    char batch_filename[kBatchNameSize] = {};  // reopened by name for every further pass

  private:
    enum class LineSource { StartUp, Keyboard, Batch };
    // input_data was just read from `source`: its place is kept.
    void keepLinePlace(LineSource source);
    // Shows the prompt on its row and reads the next line into input_data, from the batch
    // while one runs, else from the keyboard; false at the end of the keyboard's input.
    bool readInputLine(const char* display, std::int16_t row);
    // The keyboard's line typed on a terminal, through the line editor behind the prompt
    // `display` on `row`; the command prompt's lines are walked and kept in the history.
    // False at the end of input.
    bool editInputLine(const char* display, std::int16_t row);
    // Takes the first token off input_data, with the one blank that ends it, into answer (cut
    // to size); returns the token's length.
    std::size_t takeToken(char* answer, std::size_t size);
    // True when input_data still holds a token.
    bool tokenLeft() const;
    // The next line of the batch (at most kBatchLineChars, no line end, CR LF read as LF)
    // into `line`. At the end of a pass the next one starts from the file reopened by name;
    // after the last pass (or a file that yields no line) the counter is cleared, the batch
    // is over and the result is false: the line comes from the keyboard.
    bool nextBatchLine(char* line, std::size_t size);
    // Closes fpBatch when it is open.
    void closeBatchFile();

    char lineRead[kInputLineSize] = {};           // the last line as it was read
    unsigned keyboardLines = 0;                   // lines read from standard input
    unsigned batchLines = 0;                      // lines read in the batch's current pass
    LineSource lineSource = LineSource::StartUp;  // where lineRead came from
    History history_;  // the command prompt's lines, opened at its first typed line
    bool historyOpened_ = false;
};

// "%d" of a token, kept to 16 bits; false (value unchanged) when it does not begin with a
// number.
bool scanDecimal(const char* token, std::int16_t& value);
// "%lx" of a token, kept to 32 bits; false (value unchanged) when it does not begin with a
// hexadecimal number.
bool scanHex(const char* token, std::int32_t& value);

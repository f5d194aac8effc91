// What Tab offers at a prompt: the mnemonics of the command table for a line's first word at
// the command prompt, and paths for a command's file argument and at the file prompts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The words Tab may put in place of line[start, cursor).
struct Candidates {
    std::size_t start = 0;           // where the word being completed begins
    std::vector<std::string> words;  // each a whole replacement, sorted, none twice
    std::vector<std::string> shown;  // how the list shows each word (a path's last name)
};

// A prompt's completion, or none.
class Completer {
  public:
    // Completion at the prompt `display`: `commandPrompt` for "Enter Command : ".
    Completer(const char* display, bool commandPrompt);
    // The candidates for the word that ends at `cursor` of `line`; none when the word is
    // neither a mnemonic nor a file name here.
    Candidates complete(const std::string& line, std::size_t cursor) const;

  private:
    bool commandPrompt_;
    bool filePrompt_;  // the prompt asks for a file name
};

// The names in the folder part of `word` (the working folder when it has none) that begin
// with its last part, a folder's with a '/' behind it; hidden names only when that part
// begins with '.'. Names holding a blank or a control byte are left out: they cannot be
// typed as one word.
Candidates pathCandidates(const std::string& word);

// A file written whole or not at all: its bytes go into a new file of its own in the same
// folder, which takes the name only once every byte is on the disk. A store that fails half
// way leaves the name as it was: absent, or the old whole file.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

class WholeFile {
  public:
    WholeFile() = default;
    // Removes the new file when it was not committed.
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Begins the file that is to replace `name`: a new ".NAME.XXXXXX" beside it (beside the
    // file a symbolic link leads to, so that the link leads to the new file), made with mode
    // 0666 less the umask, or with the old file's mode when it replaces one. False with errno
    // set as openWritable sets it: EISDIR, EINVAL for what is no regular file (nothing of it
    // is opened), ELOOP for a link that leads to no file, EACCES for an old file this process
    // may not write, or why the new file cannot be made.
    bool open(const char* name);
    // The new file's stream ("wb"); null before open() and after commit() or discard().
    std::FILE* stream() const { return stream_; }
    // Flushes the stream, syncs the new file to the disk and renames it over the name: true
    // when the name holds it whole. False with errno set when a write failed or any step did:
    // the new file is removed and the name is as it was.
    bool commit();
    // Closes and removes the new file; the name is as it was.
    void discard();

  private:
    // The handlers no longer find the new file, which is gone or has taken the name.
    void forget();
    // Discards the new file and gives false with errno `why`.
    bool failWith(int why);

    std::string target_;  // the name the file replaces, past any symbolic link
    std::string temp_;    // the new file, until it takes the name
    std::FILE* stream_ = nullptr;
};

// From a handler or a fatal end that ends the program: removes the new file a WholeFile is
// writing, if any, so that none is left behind. Async-signal-safe.
void removeUnfinishedFile();

}  // namespace platform

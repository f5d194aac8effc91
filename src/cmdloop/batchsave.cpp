#include "cmdloop/batchsave.h"

#include <fcntl.h>

#include <cerrno>

#include "cmdloop/layout.h"
#include "cmdloop/messages.h"
#include "platform/regular_file.h"

void saveAsBatch(LoopInput& input, int entries, const std::function<void(std::FILE*)>& write) {
    if (entries <= 0) {
        commandMessage("No configuration defined.");
        return;
    }
    char name[kBatchNameSize];
    std::size_t length = 0;
    if (!input.getInput("Filename : ", name, sizeof name, kParamRow, &length)) return;
    // A name cut to fit would be another file: refused as one that cannot be created.
    if (length >= sizeof name || name[0] == '\0') {
        commandMessage("Error opening file.");
        return;
    }
    // BA runs only a regular file: a device, a FIFO or a directory could never be run back.
    std::FILE* f =
        platform::streamOf(platform::openWritable(name, O_WRONLY | O_CREAT | O_TRUNC, 0666), "wb");
    if (f == nullptr) {
        char note[kNoteSize];
        fileNote(note, "Cannot create", name, platform::openProblem(errno));
        commandMessage("Error opening file.", note);
        return;
    }
    write(f);
    const bool written = std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !written) commandMessage("Error writing file.");
}

#include "cmdloop/batchsave.h"

#include <cerrno>

#include "cmdloop/layout.h"
#include "cmdloop/messages.h"
#include "platform/regular_file.h"
#include "platform/whole_file.h"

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
    // The list takes the name only once it is written whole.
    platform::WholeFile f;
    if (!f.open(name)) {
        char note[kNoteSize];
        fileNote(note, "Cannot create", name, platform::openProblem(errno));
        commandMessage("Error opening file.", note);
        return;
    }
    write(f.stream());
    if (!f.commit()) commandMessage("Error writing file.");
}

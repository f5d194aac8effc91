#include "cmdloop/batchsave.h"

#include "cmdloop/layout.h"
#include "cmdloop/messages.h"

void saveAsBatch(LoopInput& input, int entries, const std::function<void(std::FILE*)>& write) {
    if (entries <= 0) {
        commandMessage("No configuration defined.");
        return;
    }
    char name[kBatchNameSize];
    std::size_t length = 0;
    if (!input.getInput("Filename : ", name, sizeof name, kParamRow, &length)) return;
    // A name cut to fit would be another file: refused as one that cannot be created.
    std::FILE* f = length < sizeof name && name[0] != '\0' ? std::fopen(name, "wb") : nullptr;
    if (f == nullptr) {
        commandMessage("Error opening file.");
        return;
    }
    write(f);
    const bool written = std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !written) commandMessage("Error writing file.");
}

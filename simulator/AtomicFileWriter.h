#ifndef KORVANE_SIM_ATOMIC_FILE_WRITER_H
#define KORVANE_SIM_ATOMIC_FILE_WRITER_H

#include <string>
#include <vector>

namespace korvanesim {

// Writes a set of files so that each appears whole or not at all: every
// content goes to a temporary file beside its target first, and only when all
// of them are written are they renamed into place. A failure removes every
// temporary file and leaves the targets as they were.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // Writes content to a temporary file beside path; OutputError on failure.
    void stage(const std::string& path, const std::string& content);
    // Renames every staged file into place; OutputError on failure.
    void commit();

private:
    struct Staged {
        std::string target;
        std::string temporary;
    };
    void discard();
    std::vector<Staged> staged;
};

} // namespace korvanesim

#endif

#ifndef KORVANE_SIM_ATOMIC_FILE_WRITER_H
#define KORVANE_SIM_ATOMIC_FILE_WRITER_H

#include <memory>
#include <string>
#include <vector>

#include "simulator/report/OutputStream.h"

namespace korvanesim {

// The outputs of one run. A regular file (or a path that does not exist yet)
// appears whole or not at all: it is written to a temporary file beside it,
// and only when every output is complete are they renamed into place. A
// symbolic link is followed, and its final target is the file replaced. A
// device, pipe or other non-regular file is never replaced: it is opened and
// written as the run goes, and a path naming standard output or standard
// error (/dev/stdout, /proc/self/fd/2, ...) writes to that stream. On failure,
// on any exit and on the signals of installOutputSignalHandlers every
// temporary file is removed.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // OutputError when the output cannot be created.
    OutputStream& open(const std::string& path);
    // Flushes every output and renames the staged ones into place; OutputError on failure.
    void commit();

private:
    struct Output {
        std::string target;
        std::string temporary; // empty when written directly
        int slot = -1; // in the table the signal handler reads
        std::unique_ptr<OutputStream> stream;
    };
    void discard();
    std::vector<Output> outputs;
};

// Whether two output paths would end up in the same file or stream ("-" is
// standard output).
bool sameOutput(const std::string& first, const std::string& second);

} // namespace korvanesim

#endif

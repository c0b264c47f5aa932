#ifndef KORVANE_SIM_ATOMIC_FILE_WRITER_H
#define KORVANE_SIM_ATOMIC_FILE_WRITER_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace korvanesim {

// Ends korvane-sim on SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM,
// SIGUSR1/2 and the crash signals as before, but removes the temporary files
// first; a signal the process inherited as ignored (nohup) stays ignored.
// SIGXFSZ is ignored, so that the file-size limit fails a write with a message.
void installOutputSignalHandlers();

// A standard stream (0, 1, 2) the process was started without is opened on
// /dev/null read-only: no file opened later takes its number, and a write to
// standard output still fails (EBADF) instead of vanishing.
void occupyClosedStandardStreams();

// Buffered writes to a file descriptor; every failure is an OutputError
// naming the output ("cannot write NAME: ...").
class OutputStream {
public:
    OutputStream(int fd, std::string name);
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    void write(const char* data, std::size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }
    // Room for at least size bytes at the returned pointer; advance() says how
    // many were used.
    char* reserve(std::size_t size) {
        if (buffer.size() - used < size) {
            makeRoom(size);
        }
        return buffer.data() + used;
    }
    void advance(char* end) { used = static_cast<std::size_t>(end - buffer.data()); }
    void flush();
    int descriptor() const { return fd; }
    const std::string& name() const { return displayName; }

private:
    void makeRoom(std::size_t size);
    int fd;
    std::string displayName;
    std::vector<char> buffer;
    std::size_t used = 0;
};

// The outputs of one run. A regular file (or a path that does not exist yet)
// appears whole or not at all: it is written to a temporary file beside it,
// and only when every output is complete are they renamed into place. A
// symbolic link is followed, and its final target is the file replaced. A
// device, pipe or other non-regular file is never replaced: it is opened and
// written as the run goes, and a path naming standard output or standard
// error (/dev/stdout, /proc/self/fd/2, ...) writes to that stream. On failure,
// on any exit and on the signals above every temporary file is removed.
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

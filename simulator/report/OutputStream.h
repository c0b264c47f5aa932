#ifndef KORVANE_SIM_OUTPUT_STREAM_H
#define KORVANE_SIM_OUTPUT_STREAM_H

#include <cstddef>
#include <string>
#include <vector>

namespace korvanesim {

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

// "cannot write NAME: WHAT: <strerror(error)>", the text of every OutputError about an output.
std::string outputFailure(const std::string& what, const std::string& name, int error);

} // namespace korvanesim

#endif

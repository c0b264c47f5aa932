#ifndef KORVANE_SIM_OUTPUT_SIGNALS_H
#define KORVANE_SIM_OUTPUT_SIGNALS_H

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

// The temporary files those handlers remove, in a table of fixed size that
// is only changed with every signal blocked, so a handler never sees half a
// name.

// Creates a file from the mkostemp pattern (its name written back into it)
// and enters it in the table. Returns its descriptor, or -1 with error set
// (EMFILE when the table is full); slot is where it was entered.
int createTemporary(std::vector<char>& pattern, int& slot, int& error);
// Removes the file and its entry.
void removeTemporary(const std::string& path, int slot);
// Renames the file to target; on success its entry is released. Returns 0,
// or the rename's errno, the entry kept.
int renameTemporary(const std::string& path, const std::string& target, int slot);
// In a forked child: empties the table without removing the files, which
// stay its parent's to put in place or remove.
void forgetTemporaries();

} // namespace korvanesim

#endif

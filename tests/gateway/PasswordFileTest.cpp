/*
 * Checks which files the gateway's password reader accepts, changing one file's mode and content
 * step by step and matching the text of each refusal.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "SimulatorProcess.h"
#include "gateway/PasswordFile.h"
#include "hostkit/InputError.h"

namespace {

// Returns the refusal's message, or an empty string if the file was read, in which case the
// searches for expected text fail.
std::string refusal(const std::string& path) {
    try {
        korvanegw::readPasswordFile(path);
    } catch (const korvanekit::InputError& error) {
        return error.what();
    }
    return "";
}

TEST(PasswordFile, OnlyAnOwnerOnlyRegularFileIsRead) {
    simtest::TemporaryDirectory directory;
    const std::string path = directory.file("pass");
    simtest::writeFile(path, "s3cret-word\nsecond line\n");
    ::chmod(path.c_str(), 0600);
    // Only the first line counts, without its line break.
    EXPECT_EQ("s3cret-word", korvanegw::readPasswordFile(path));
    ::chmod(path.c_str(), 0400);
    EXPECT_EQ("s3cret-word", korvanegw::readPasswordFile(path));

    // Group read, others' read and others' write are each enough for a refusal.
    const struct {
        mode_t mode;
        const char* says;
    } open[] = {{0640, "mode 0640"}, {0604, "mode 0604"}, {0660, "owner only"}, {0602, "mode 0602"}};
    for (const auto& c : open) {
        ::chmod(path.c_str(), c.mode);
        std::string why = refusal(path);
        EXPECT_NE(std::string::npos, why.find(c.says)) << why;
        // The message must not reveal the file's content.
        EXPECT_EQ(std::string::npos, why.find("s3cret")) << why;
    }
    EXPECT_NE(std::string::npos, refusal(directory.path()).find("not a regular file"));
    EXPECT_NE(std::string::npos, refusal(directory.file("none")).find("cannot open"));
    // The word on the second line must not stand in for the empty first.
    simtest::writeFile(path, "\nword\n");
    ::chmod(path.c_str(), 0600);
    EXPECT_NE(std::string::npos, refusal(path).find("first line is empty"));
}

} // namespace

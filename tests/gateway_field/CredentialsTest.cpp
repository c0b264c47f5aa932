/*
 * Checks how a configured path that points into systemd's credential directory is recognised and
 * turned into a real path. The directory is passed as an argument, so the tests need not touch the
 * environment.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "gateway/Credentials.h"

using korvanegw::credentialPath;
using korvanegw::isCredentialReference;

TEST(Credentials, OnlyTheVariableAtTheStartNamesACredential) {
    EXPECT_TRUE(isCredentialReference("$CREDENTIALS_DIRECTORY/broker-password"));
    // Near misses: the form with braces, the variable further in, or the bare variable with no
    // slash after it all count as plain paths.
    for (const char* path :
         {"broker-password", "/etc/korvane/gateway-password", "CREDENTIALS_DIRECTORY/x",
          "${CREDENTIALS_DIRECTORY}/x", "x/$CREDENTIALS_DIRECTORY/y", "$CREDENTIALS_DIRECTORY"}) {
        EXPECT_FALSE(isCredentialReference(path)) << path;
    }
}

TEST(Credentials, TheNameLandsInTheDirectorySystemdSet) {
    EXPECT_EQ(
        credentialPath("$CREDENTIALS_DIRECTORY/broker-password", "/run/credentials/korvane-gateway.service"),
        "/run/credentials/korvane-gateway.service/broker-password");
    // A directory that already ends in a slash does not get a second one.
    EXPECT_EQ(credentialPath("$CREDENTIALS_DIRECTORY/pw", "/run/c/"), "/run/c/pw");
}

TEST(Credentials, RefusesWhatCannotBeACredentialOrHasNoDirectory) {
    // A null directory stands for a variable that is not set; an empty one is refused the same
    // way.
    struct Case {
        const char* text;
        const char* directory;
        const char* reason;
    } cases[] = {
        {"$CREDENTIALS_DIRECTORY/", "/run/c", "is not a credential name"},
        {"$CREDENTIALS_DIRECTORY/..", "/run/c", "is not a credential name"},
        {"$CREDENTIALS_DIRECTORY/.", "/run/c", "is not a credential name"},
        {"$CREDENTIALS_DIRECTORY/../etc/shadow", "/run/c", "is not a credential name"},
        {"$CREDENTIALS_DIRECTORY/a/b", "/run/c", "is not a credential name"},
        {"$CREDENTIALS_DIRECTORY/pw", nullptr, "CREDENTIALS_DIRECTORY is not set"},
        {"$CREDENTIALS_DIRECTORY/pw", "", "CREDENTIALS_DIRECTORY is not set"},
    };
    for (const Case& c : cases) {
        try {
            credentialPath(c.text, c.directory);
            ADD_FAILURE() << c.text << " was taken";
        } catch (const std::invalid_argument& error) {
            // The text is compared too, so a case refused for the wrong reason fails.
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
                << c.text << ": " << error.what();
        }
    }
}

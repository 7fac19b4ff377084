// The user's state folder, from the environment or the user database.
#include "user_folders.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

using testing_support::EnvironmentGuard;

TEST(StateHome, FromXdgStateHomeElseBelowTheHomeFolder)
{
    // The last cases fall back to the home folder in the user database, so their expected text is
    // built from the account that runs the test.
    const passwd *user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    std::string databaseHome = user->pw_dir;
    if (databaseHome.back() != '/')
        databaseHome += '/';

    struct Case {
        std::optional<std::string> state;
        std::optional<std::string> home;
        std::string expected;
    };
    // An absolute XDG_STATE_HOME wins; an empty or relative one counts as unset. HOME is held to
    // the same rule before the database is asked. The result ends in one slash whether or not the
    // variable did: "/var/state" and "/var/state/" both give "/var/state/".
    const Case cases[] = {
        {"/var/state", "/home/ann", "/var/state/"},
        {"/var/state/", "/home/ann", "/var/state/"},
        {std::nullopt, "/home/ann", "/home/ann/.local/state/"},
        {"", "/home/ann/", "/home/ann/.local/state/"},
        {"relative/state", "/home/ann", "/home/ann/.local/state/"},
        {std::nullopt, std::nullopt, databaseHome + ".local/state/"},
        {std::nullopt, "relative", databaseHome + ".local/state/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state.value_or("(unset)") + ", " + c.home.value_or("(unset)"));
        // Both variables are set anew in each pass, so no case sees the values of the one before.
        EnvironmentGuard state("XDG_STATE_HOME", c.state);
        EnvironmentGuard home("HOME", c.home);
        EXPECT_EQ(platform::stateHome(), c.expected);
    }
}

// What must exist before the state folder's missing folders are made: the
// home, or the folder that holds $XDG_STATE_HOME.
TEST(StateHome, AMissingHomeIsNamedNeverMade)
{
    struct Case {
        std::optional<std::string> state;
        std::optional<std::string> home;
        std::string missing;
    };
    // With a usable XDG_STATE_HOME only its parent counts, and HOME may be missing:
    // "/tmp/nonexistent-state/" needs just /tmp, and "/state" just the root. A relative value is
    // passed over, so HOME is what must exist. An empty result means that nothing is missing.
    const Case cases[] = {
        {std::nullopt, "/", ""},
        {std::nullopt, "/nonexistent", "/nonexistent"},
        {std::nullopt, "/etc/passwd", "/etc/passwd"},  // no folder
        {"/tmp/nonexistent-state/", "/nonexistent", ""},
        {"/nonexistent/state", "/", "/nonexistent"},
        {"/state", "/nonexistent", ""},
        {"relative", "/nonexistent", "/nonexistent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state.value_or("(unset)") + ", " + c.home.value_or("(unset)"));
        EnvironmentGuard state("XDG_STATE_HOME", c.state);
        EnvironmentGuard home("HOME", c.home);
        EXPECT_EQ(platform::missingStateBase(), c.missing);
    }
}

}  // namespace

// The user's state folder, from the environment or the user database.
#include "user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

// Sets (or with nullopt unsets) a variable for the life of the object.
class EnvironmentGuard {
public:
    EnvironmentGuard(const char *name, const std::optional<std::string> &value) : name_(name)
    {
        if (const char *old = std::getenv(name))
            saved_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    EnvironmentGuard(const EnvironmentGuard &) = delete;
    EnvironmentGuard &operator=(const EnvironmentGuard &) = delete;
    ~EnvironmentGuard()
    {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char *name_;
    std::optional<std::string> saved_;
};

TEST(StateHome, FromXdgStateHomeElseBelowTheHomeFolder)
{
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

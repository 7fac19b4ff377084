// The memory limit of the process's control group, read from a tree of
// cgroup files laid out as the kernel shows them (in a scratch folder, named
// by group and mount files of the same form as /proc/self's).
#include "child_process.h"

#include "scratch_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

class CgroupMemoryTest : public testing::Test {
  protected:
    // A limit file of the group at path below the mount.
    void limit(const std::string &mount, const std::string &group, const std::string &file,
               const std::string &value)
    {
        fs::create_directories(scratch / (mount + group));
        writeFile(scratch / (mount + group + "/" + file), value + "\n");
    }

    std::uint64_t limitOf(const std::string &groups, const std::string &mounts)
    {
        writeFile(scratch / "cgroup", groups);
        writeFile(scratch / "mountinfo", mounts);
        return platform::cgroupMemoryLimit(scratch / "cgroup", scratch / "mountinfo");
    }

    std::string v2Mount() const
    {
        return "30 25 0:26 / " + scratch / "v2" + " rw,nosuid - cgroup2 cgroup2 rw\n";
    }
    std::string v1Mount() const
    {
        return "40 36 0:36 / " + scratch / "mem" + " rw,relatime - cgroup cgroup rw,memory\n" +
               "41 36 0:37 / " + scratch / "cpu" + " rw,relatime - cgroup cgroup rw,cpu\n";
    }

    ScratchDir scratch;
};

TEST_F(CgroupMemoryTest, TheSmallestLimitOfTheGroupAndTheGroupsAboveIt)
{
    limit("v2", "", "memory.max", "max");
    limit("v2", "/user.slice", "memory.max", "3221225472");
    limit("v2", "/user.slice/run", "memory.max", "max");
    EXPECT_EQ(limitOf("0::/user.slice/run\n", v2Mount()), 3221225472u);

    limit("v2", "/user.slice/run", "memory.max", "1073741824");
    EXPECT_EQ(limitOf("0::/user.slice/run\n", v2Mount()), 1073741824u);
}

TEST_F(CgroupMemoryTest, VersionOneGroupsAreReadThroughTheMemoryHierarchy)
{
    limit("mem", "", "memory.limit_in_bytes", "9223372036854771712");  // none
    limit("mem", "/job", "memory.limit_in_bytes", "2147483648");
    limit("cpu", "/job", "memory.limit_in_bytes", "1");  // not the memory hierarchy
    EXPECT_EQ(limitOf("5:cpu:/job\n4:memory:/job\n0::/\n", v1Mount()), 2147483648u);
}

TEST_F(CgroupMemoryTest, NoLimitIsZero)
{
    limit("v2", "", "memory.max", "max");
    limit("v2", "/a", "memory.max", "max");
    EXPECT_EQ(limitOf("0::/a\n", v2Mount()), 0u);
    // A group the mount does not show (another namespace's path), and files
    // that are not there.
    EXPECT_EQ(limitOf("0::/elsewhere/deep\n", v2Mount()), 0u);
    EXPECT_EQ(limitOf("", ""), 0u);
    EXPECT_EQ(platform::cgroupMemoryLimit(scratch / "missing", scratch / "missing"), 0u);
}

}  // namespace

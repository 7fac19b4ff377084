// Shards: how K and N are read (given, or from the runner's environment),
// and that the shards of any N partition a set of documents, each document
// keeping its shard when others are added.
#include "planning/shards.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace xps2pdf;

namespace {

struct Case {
    std::string value;
    std::map<std::string, std::string> environment;
    unsigned index;  // 0: refused
    unsigned count;
    std::string problem;
};

TEST(Shards, KAndNAreGivenOrTakenFromTheRunner)
{
    const Case cases[] = {
        {"1/1", {}, 1, 1, ""},
        {"3/4", {}, 3, 4, ""},
        {"5/4", {}, 0, 0, "shard 5 of 4 does not exist"},
        {"0/4", {}, 0, 0, "'0/4' is not K/N, auto or auto/N"},
        {"2/0", {}, 0, 0, "'2/0' is not K/N, auto or auto/N"},
        {"2", {}, 0, 0, "'2' is not K/N, auto or auto/N"},
        {"-1/4", {}, 0, 0, "'-1/4' is not K/N, auto or auto/N"},
        // Slurm job arrays count from SLURM_ARRAY_TASK_MIN.
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "7"}, {"SLURM_ARRAY_TASK_MIN", "5"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
         3, 4, ""},
        {"auto", {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_COUNT", "2"}},
         1, 2, ""},
        {"auto", {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", "1"}}, 0, 0,
         "SLURM_ARRAY_TASK_COUNT is not set"},
        {"auto", {}, 0, 0, "SLURM_ARRAY_TASK_ID is not set"},
        // Kubernetes counts its completion index from 0, GNU parallel its
        // sequence from 1.
        {"auto/8", {{"JOB_COMPLETION_INDEX", "0"}}, 1, 8, ""},
        {"auto/8", {{"JOB_COMPLETION_INDEX", "7"}}, 8, 8, ""},
        {"auto/8", {{"JOB_COMPLETION_INDEX", "8"}}, 0, 0, "shard 9 of 8 does not exist"},
        {"auto/3", {{"PARALLEL_SEQ", "2"}}, 2, 3, ""},
        {"auto/3", {}, 0, 0, "neither JOB_COMPLETION_INDEX nor PARALLEL_SEQ is set"},
        {"auto/3", {{"PARALLEL_SEQ", "x"}}, 0, 0, "PARALLEL_SEQ is 'x', not a number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        std::string problem;
        std::optional<Shard> shard = readShard(
            c.value,
            [&c](const char *name) -> const char * {
                auto found = c.environment.find(name);
                return found == c.environment.end() ? nullptr : found->second.c_str();
            },
            problem);
        ASSERT_EQ(shard.has_value(), c.index != 0) << problem;
        if (shard) {
            EXPECT_EQ(shard->index, c.index);
            EXPECT_EQ(shard->count, c.count);
        } else {
            EXPECT_EQ(problem, c.problem);
        }
    }
}

// The documents of a tree, found in a folder (their key is the path below
// it) or named directly (their absolute path).
InputQueue tree(int documents, const std::string &root = "/archive/")
{
    InputQueue queue;
    for (int i = 0; i < documents; ++i) {
        std::string name = "year" + std::to_string(i % 7) + "/report " + std::to_string(i) + ".xps";
        if (i % 5 == 0)
            queue.push_back({"/elsewhere/" + name, std::nullopt});
        else
            queue.push_back({root + name, root});
    }
    return queue;
}

TEST(Shards, ShardsPartitionTheDocumentsAndKeepThemWhenOthersAreAdded)
{
    InputQueue before = tree(500), after = tree(800);
    for (unsigned count : {1u, 2u, 3u, 7u, 16u}) {
        SCOPED_TRACE(count);
        std::map<std::string, unsigned> shardOf;
        std::vector<std::size_t> sizes(count, 0);
        for (const InputEntry &entry : after) {
            unsigned holding = 0;
            for (unsigned index = 1; index <= count; ++index) {
                if (inShard(entry, {index, count})) {
                    ++holding;
                    shardOf[entry.path] = index;
                    ++sizes[index - 1];
                }
            }
            EXPECT_EQ(holding, 1u) << entry.path;
        }
        // Every shard gets a fair share.
        for (std::size_t size : sizes)
            EXPECT_GT(size, after.size() / count / 2);
        for (const InputEntry &entry : before) {
            unsigned index = shardOf[entry.path];
            EXPECT_TRUE(inShard(entry, {index, count})) << entry.path;
        }
    }
}

// A document's shard depends on its path below the folder it was found in,
// wherever that folder is mounted, so machines that mount a share at other
// places agree.
TEST(Shards, TheKeyIsThePathBelowTheFolder)
{
    InputQueue here = tree(200, "/mnt/share/"), there = tree(200, "/srv/archive/");
    for (std::size_t i = 0; i < here.size(); ++i) {
        if (!here[i].scanRoot)
            continue;
        for (unsigned index = 1; index <= 5; ++index)
            EXPECT_EQ(inShard(here[i], {index, 5}), inShard(there[i], {index, 5}));
    }
    EXPECT_EQ(shardHash(""), 14695981039346656037ull);
    EXPECT_EQ(shardHash("a"), 0xaf63dc4c8601ec8cull);
}

}  // namespace

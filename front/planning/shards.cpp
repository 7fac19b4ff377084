/*
 * Picks the share of the documents that one of several runs converts. readShard turns the option's
 * text, and for "auto" the environment too, into a shard whose index lies between 1 and its count.
 * inShard relies on that range, as it divides by count and compares the remainder with index - 1.
 * The hash depends on the key's bytes alone, so separate runs agree on the shares without talking
 * to each other.
 */
#include "planning/shards.h"

namespace xps2pdf {

namespace {

// A whole number from 1 (or from 0 when zeroAllowed) without sign or blanks.
std::optional<unsigned> readCount(const std::string &text, bool zeroAllowed = false)
{
    // At most nine digits keep the number below 1000000000, so stoul cannot overflow and the + 1
    // that readShard adds still fits.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    unsigned number = static_cast<unsigned>(std::stoul(text));
    if (number == 0 && !zeroAllowed)
        return std::nullopt;
    return number;
}

std::optional<unsigned> variable(const std::function<const char *(const char *)> &environment,
                                 const char *name, std::string &problem, bool zeroAllowed)
{
    const char *value = environment(name);
    if (value == nullptr) {
        problem = std::string(name) + " is not set";
        return std::nullopt;
    }
    std::optional<unsigned> number = readCount(value, zeroAllowed);
    if (!number)
        problem = std::string(name) + " is '" + value + "', not a number";
    return number;
}

}  // namespace

std::optional<Shard> readShard(const std::string &value,
                               const std::function<const char *(const char *)> &environment,
                               std::string &problem)
{
    Shard shard;
    // Without a slash, first becomes the whole value and count stays empty, which is how "auto" is
    // told from "auto/N" below.
    std::size_t slash = value.find('/');
    std::string first = value.substr(0, slash);
    std::optional<unsigned> count;
    if (slash != std::string::npos) {
        count = readCount(value.substr(slash + 1));
        if (!count) {
            problem = "'" + value + "' is not K/N, auto or auto/N";
            return std::nullopt;
        }
    }
    if (first == "auto" && !count) {
        std::optional<unsigned> id = variable(environment, "SLURM_ARRAY_TASK_ID", problem, true);
        // Each variable is looked up only when the one before it was good, so problem keeps the
        // first reason and testing tasks covers all three.
        std::optional<unsigned> lowest = id ? variable(environment, "SLURM_ARRAY_TASK_MIN", problem, true)
                                            : std::nullopt;
        std::optional<unsigned> tasks = lowest ? variable(environment, "SLURM_ARRAY_TASK_COUNT", problem, false)
                                               : std::nullopt;
        if (!tasks)
            return std::nullopt;
        // Both numbers are unsigned, so without this test the subtraction below would wrap around
        // to a huge value.
        if (*id < *lowest) {
            problem = "SLURM_ARRAY_TASK_ID is below SLURM_ARRAY_TASK_MIN";
            return std::nullopt;
        }
        // With a lowest id of 5 and 4 tasks, id 7 becomes shard 3 of 4.
        shard.index = *id - *lowest + 1;
        shard.count = *tasks;
    } else if (first == "auto") {
        shard.count = *count;
        // When both variables are set, this one decides.
        if (environment("JOB_COMPLETION_INDEX") != nullptr) {
            std::optional<unsigned> index = variable(environment, "JOB_COMPLETION_INDEX", problem, true);
            if (!index)
                return std::nullopt;
            shard.index = *index + 1;
        } else if (environment("PARALLEL_SEQ") != nullptr) {
            std::optional<unsigned> sequence = variable(environment, "PARALLEL_SEQ", problem, false);
            if (!sequence)
                return std::nullopt;
            shard.index = *sequence;
        } else {
            problem = "neither JOB_COMPLETION_INDEX nor PARALLEL_SEQ is set";
            return std::nullopt;
        }
    } else {
        std::optional<unsigned> index = readCount(first);
        // A bare number such as "3" ends here as well, because count is empty.
        if (!index || !count) {
            problem = "'" + value + "' is not K/N, auto or auto/N";
            return std::nullopt;
        }
        shard.index = *index;
        shard.count = *count;
    }
    if (shard.index > shard.count) {
        problem = "shard " + std::to_string(shard.index) + " of " + std::to_string(shard.count) +
                  " does not exist";
        return std::nullopt;
    }
    return shard;
}

std::uint64_t shardHash(const std::string &key)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : key) {
        hash ^= byte;
        // The product wraps modulo 2^64 by design. Changing a constant or the order of the two
        // steps would move documents to other shards, so runs that mix both forms could skip or
        // repeat some.
        hash *= 1099511628211ull;
    }
    return hash;
}

bool inShard(const InputEntry &entry, const Shard &shard)
{
    std::string key = entry.path;
    // Leaving out the scan root lets machines that mount the folder in different places agree:
    // "/a/in/x.xps" below "/a/in/" and "/b/in/x.xps" below "/b/in/" both give "x.xps".
    if (entry.scanRoot && entry.path.compare(0, entry.scanRoot->size(), *entry.scanRoot) == 0)
        key = entry.path.substr(entry.scanRoot->size());
    return shardHash(key) % shard.count == shard.index - 1;
}

}  // namespace xps2pdf

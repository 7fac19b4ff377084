// Shards: one run converts only its share of the documents, so that runs on
// many machines (GNU parallel, a Slurm job array, a Kubernetes Indexed Job)
// together convert each document exactly once.
//
// Shard K of N holds the documents whose key hashes to K-1 modulo N. The key
// is a document's path relative to the -i folder it was found in, or its
// absolute path when it was named directly; the hash is 64-bit FNV-1a of the
// key's bytes. So shards are disjoint, together they hold every document,
// and a document keeps its shard when others are added.
#pragma once

#include "settings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace xps2pdf {

struct Shard {
    unsigned index = 1;  // K, from 1
    unsigned count = 1;  // N
};

// Reads "K/N", "auto" or "auto/N". "auto" takes K and N from a Slurm job
// array (SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN, SLURM_ARRAY_TASK_COUNT);
// "auto/N" takes K from a Kubernetes Indexed Job (JOB_COMPLETION_INDEX, from
// 0) or GNU parallel (PARALLEL_SEQ, from 1). environment looks a variable up
// (nullptr when unset). Nothing, with the reason in problem, for anything
// else or a variable that is missing.
std::optional<Shard> readShard(const std::string &value,
                               const std::function<const char *(const char *)> &environment,
                               std::string &problem);

std::uint64_t shardHash(const std::string &key);

// Whether the entry belongs to the shard.
bool inShard(const InputEntry &entry, const Shard &shard);

}  // namespace xps2pdf

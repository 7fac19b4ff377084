// The hostile documents of the hostile benchmark (bench/run-hostile.sh):
// big packages, work a naive reader repeats for every page, and claims of
// huge sizes, each packing to a few megabytes at most. Small versions of
// the same classes are the fuzzer's seeds (fuzz/make_seeds.cpp).
#pragma once

#include "xps_fixture.h"

#include <functional>
#include <string>
#include <vector>

struct HostileCase {
    std::string name;
    std::function<testing_support::XpsPackage()> package;
    bool converts;        // sound and within every budget: converts with all its pages
    int pages;            // the pages it has
    std::string reason;   // when it fails: an extended regular expression its reason holds
    std::string options;  // switches besides the defaults, separated by spaces
};

// Every case; small makes each a few hundred times smaller (in pages,
// entries, pixels or bytes), which no longer reaches the budgets.
std::vector<HostileCase> hostileCases(bool small);

#pragma once
// The fuzz targets: one for every reader of outside input. Each runs one
// input through the reader as the system does (a reply through the JSON
// decoding of the HTTP client, then the service's reader; a file through its
// loader) and aborts when a property the system relies on does not hold.

#include <functional>
#include <string>
#include <vector>

#include "fuzz/Mutator.h"

namespace fuzz {

struct FuzzTarget {
    std::string name;
    std::function<void(const std::string& input)> run;
    // Seeds besides the corpus folder tests/fuzz/corpus/<name>/ (made in
    // memory or read from the tests' fixtures).
    std::function<std::vector<std::string>()> seeds;
    std::vector<std::string> tokens;
    Mutator::Shape shape;
};

class FuzzTargets {
public:
    static const std::vector<FuzzTarget>& all();
    static const FuzzTarget* find(const std::string& name);
};

}  // namespace fuzz

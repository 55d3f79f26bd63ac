#pragma once
// Makes new inputs from corpus inputs for the fuzz targets: bit and byte
// changes, inserted and deleted ranges, splices of two inputs, tokens of the
// input's format (JSON, XML, JPEG markers...), numbers at their limits and
// long repeats (deep nesting). Deterministic for a given seed.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace fuzz {

class Mutator {
public:
    struct Shape {
        std::size_t maxSize = 64 * 1024;
        // Binary photos: most changes land in the first bytes (the metadata
        // segments), not in the scan data.
        std::size_t focus = 0;
    };

    explicit Mutator(std::uint64_t seed) : random_(seed) {}

    std::string mutate(const std::string& input, const std::vector<std::string>& corpus,
                       const std::vector<std::string>& tokens, const Shape& shape);

    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::size_t(random_() % n); }

private:
    std::size_t position(const std::string& s, const Shape& shape, bool end);
    void once(std::string& s, const std::vector<std::string>& corpus,
              const std::vector<std::string>& tokens, const Shape& shape);
    std::mt19937_64 random_;
};

}  // namespace fuzz

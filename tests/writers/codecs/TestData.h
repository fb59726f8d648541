#pragma once
// Deterministic test inputs for the codec tests.

#include <cstdint>
#include <random>
#include <vector>

namespace leafrun::test {

inline std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint32_t seed = 1) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<std::uint8_t>(rng() >> 24);
    return v;
}

// Runs of equal bytes with lengths 1..maxRun, values drawn from `alphabet`
// distinct bytes.
inline std::vector<std::uint8_t> runBytes(std::size_t n, std::uint32_t maxRun, int alphabet,
                                          std::uint32_t seed = 2) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v;
    v.reserve(n);
    while (v.size() < n) {
        const auto b = static_cast<std::uint8_t>(rng() % static_cast<std::uint32_t>(alphabet));
        std::size_t len = 1 + rng() % maxRun;
        while (len-- && v.size() < n)
            v.push_back(b);
    }
    return v;
}

// A smooth gradient with a little noise, like a scanned photograph.
inline std::vector<std::uint8_t> gradientBytes(std::size_t n, std::uint32_t seed = 3) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>((i / 7) % 256 + (rng() % 3));
    return v;
}

} // namespace leafrun::test

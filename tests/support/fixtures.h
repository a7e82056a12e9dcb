// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tevrin::testing {

using Bytes = std::vector<std::uint8_t>;

// Builders for short, readable fixtures.
inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes filler(std::size_t count, std::uint8_t value = 0xEA)
{
    return Bytes(count, value);
}

// All of a file's bytes; none when it cannot be read.
inline Bytes readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Random bytes, the same for the same seed on every machine: what compressed
// graphics and sound look like.
inline Bytes randomBytes(std::size_t size, std::uint64_t seed)
{
    Bytes bytes(size);
    std::mt19937_64 random(seed);
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = random();
        for (std::size_t k = 0; k < 8 && i + k < size; ++k)
            bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    return bytes;
}

inline void writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = std::filesystem::temp_directory_path() / ("tevrin-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(path_))
                return;
        }
        throw std::runtime_error("cannot make a temporary folder");
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes a file in the folder and returns its full path.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        writeFile(path_ / name, bytes);
        return (path_ / name).string();
    }

private:
    std::filesystem::path path_;
};

// A copier image: a 512-byte header (zeros unless given) in front of the ROM data.
inline std::vector<std::uint8_t> copierImage(const std::vector<std::uint8_t>& rom,
    const std::vector<std::uint8_t>& header = std::vector<std::uint8_t>(512, 0))
{
    std::vector<std::uint8_t> image(512 + rom.size(), 0);
    std::copy_n(header.begin(), std::min<std::size_t>(header.size(), 512), image.begin());
    std::copy(rom.begin(), rom.end(), image.begin() + 512);
    return image;
}

// A header full of both patterns, so that any header byte read as ROM data shows.
inline std::vector<std::uint8_t> patternHeader()
{
    std::vector<std::uint8_t> header;
    while (header.size() < 512)
        for (const std::uint8_t b : {0xAD, 0x40, 0x21, 0xD0, 0xFE, 0xAD, 0x10, 0x42, 0x10, 0xFB})
            header.push_back(b);
    header.resize(512);
    return header;
}

} // namespace tevrin::testing

// SPDX-License-Identifier: MIT
#include "tools/common/rom_stream.h"

#include <filesystem>
#include <limits>
#include <system_error>

namespace tevrin {

bool RomStream::open(const std::string& path)
{
    close();
    failed_ = false;
    // A directory opens fine for reading on some systems but yields no bytes.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return false;
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr)
        return false;
    // Reads go straight into our own buffer; a second one inside the FILE would only copy.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return true;
}

bool RomStream::skipHeader(long headerSize)
{
    return file_ != nullptr && std::fseek(file_, headerSize, SEEK_SET) == 0;
}

bool RomStream::readAt(std::uint64_t at, std::uint8_t* out, std::size_t size)
{
    if (file_ == nullptr)
        return false;
    const auto here = std::ftell(file_);
    if (here < 0 || at > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
        std::fseek(file_, static_cast<long>(at), SEEK_SET) != 0)
        return false;
    const bool got = std::fread(out, 1, size, file_) == size;
    std::clearerr(file_);
    return std::fseek(file_, here, SEEK_SET) == 0 && got;
}

void RomStream::close()
{
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = nullptr;
}

std::span<const std::uint8_t> RomStream::read()
{
    if (file_ == nullptr || failed_)
        return {};
    buffer_.resize(kBufferSize);
    const std::size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    // A failed read ends the data as a failure, even when it delivered some bytes first.
    if (std::ferror(file_)) {
        failed_ = true;
        return {};
    }
    return {buffer_.data(), got};
}

std::size_t RomStream::readInto(std::uint8_t* out, std::size_t size)
{
    if (file_ == nullptr || failed_)
        return 0;
    const std::size_t got = std::fread(out, 1, size, file_);
    failed_ = std::ferror(file_) != 0;
    return got;
}

} // namespace tevrin

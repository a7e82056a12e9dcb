// SPDX-License-Identifier: MIT
#include "tools/tevrin-vet/spool.h"

#include <cstring>

#include "tools/common/platform.h"

namespace tevrin {

// Closes the temporary file only if append spilled over the memory limit; bytes held in memory_ go
// with the vector.
Spool::~Spool()
{
    if (file_ != nullptr)
        std::fclose(file_);
}

void Spool::append(const void* data, std::size_t size)
{
    // After a failure nothing more is stored or counted, and an empty append changes nothing.
    if (failed_ || size == 0)
        return;
    size_ += size;
    // Bytes stay in memory while the total fits within kMemoryLimit (1 MiB): 1,048,000 bytes held
    // plus 576 more gives exactly 1,048,576 and still fits, but one byte more spills to the file.
    if (file_ == nullptr && memory_.size() + size <= kMemoryLimit) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        memory_.insert(memory_.end(), bytes, bytes + size);
        return;
    }
    if (file_ == nullptr) {
        file_ = openTemporaryFile();
        // On the first spill, the bytes held so far are written ahead of the new ones, so the file
        // keeps every byte in order.
        if (file_ == nullptr || std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) {
            failed_ = true;
            return;
        }
        // Swapping with an empty vector releases the megabyte; clear() would keep its capacity.
        std::vector<std::uint8_t>().swap(memory_);
    }
    if (std::fwrite(data, 1, size, file_) != size)
        failed_ = true;
}

bool Spool::copyTo(std::FILE* out)
{
    if (file_ == nullptr)
        return memory_.empty() || std::fwrite(memory_.data(), 1, memory_.size(), out) == memory_.size();
    // The flush and seek are needed between writing and reading the same stdio stream.
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)
        return false;
    char buffer[64 * 1024];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
        if (std::fwrite(buffer, 1, got, out) != got)
            return false;
    }
    const bool readAll = !std::ferror(file_);
    // Seeks back to the end so that later appends follow the data instead of overwriting it.
    std::fseek(file_, 0, SEEK_END);
    return readAll;
}

void Spool::rewind()
{
    readAt_ = 0;
    if (file_ != nullptr && (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0))
        failed_ = true;
}

bool Spool::read(void* data, std::size_t size)
{
    if (file_ != nullptr)
        return !failed_ && std::fread(data, 1, size, file_) == size;
    // A read past the end fails without moving readAt_.
    if (readAt_ + size > memory_.size())
        return false;
    std::memcpy(data, memory_.data() + readAt_, size);
    readAt_ += size;
    return true;
}

} // namespace tevrin

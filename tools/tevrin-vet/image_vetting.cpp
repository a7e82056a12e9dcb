// SPDX-License-Identifier: MIT
#include "tools/tevrin-vet/image_vetting.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/common/rom_stream.h"
#include "tools/tevrin-vet/crc32.h"

namespace tevrin {
namespace {

constexpr std::uint32_t kCopierHeaderSize = 512;

std::uint32_t headerSizeFor(HeaderChoice choice, std::uint64_t fileSize)
{
    switch (choice) {
    case HeaderChoice::Copier:
        return kCopierHeaderSize;
    case HeaderChoice::None:
        return 0;
    case HeaderChoice::Auto:
        break;
    }
    return hasCopierHeader(fileSize) ? kCopierHeaderSize : 0;
}

// The ROM data passes through in pieces; entries found in one piece need a
// few hundred bytes of the pieces before it for their listings.
class Reader {
public:
    Reader(ImageVetting& image, const VetOptions& options) : image_(image)
    {
        image_.sections[0].range = options.fixRange;
        image_.sections[1].range = options.hackRange;
        for (int i = 0; i < 2; ++i) {
            scanners_[i] = tevrin_scanner_new(image_.sections[i].kind, image_.sections[i].range);
            contexts_[i] = {this, &image_.sections[i]};
        }
    }
    ~Reader()
    {
        for (tevrin_scanner* scanner : scanners_)
            tevrin_scanner_free(scanner);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void feed(const std::uint8_t* bytes, std::size_t size)
    {
        crc_.update(bytes, size);
        headerReader_.feed(offset_, bytes, size);
        piece_ = bytes;
        for (int i = 0; i < 2; ++i)
            tevrin_scanner_feed_vetted(scanners_[i], bytes, size, onEntry, &contexts_[i]);
        keepTail(bytes, size);
        offset_ += size;
    }

    void finish()
    {
        for (int i = 0; i < 2; ++i)
            image_.sections[i].cutShort = tevrin_scanner_finish(scanners_[i]) == TEVRIN_BRANCH_CUT_SHORT;
        image_.crc32 = crc_.value();
        image_.internalHeader = headerReader_.result();
    }

private:
    // Enough for any listing: vetting looks no further back than this either.
    static constexpr std::size_t kTailSize = TEVRIN_VETTING_LOOK_BEHIND + 2;

    struct Context {
        Reader* reader;
        SectionVetting* section;
    };

    static void onEntry(const tevrin_entry* entry, const tevrin_vetting* vetting, void* user)
    {
        const Context& context = *static_cast<const Context*>(user);
        context.reader->record(*context.section, *entry, *vetting);
    }

    // Where the listing of an entry starts: the loop for a loop, the loop
    // back for other code, else the access instruction; never after the byte
    // before the branch, which an IPS patch may need.
    static std::uint64_t listingStart(const tevrin_entry& entry, const tevrin_vetting& vetting, std::uint8_t displacement)
    {
        const std::uint64_t branch = entry.rom_offset;
        const std::uint64_t lowest = branch > TEVRIN_VETTING_LOOK_BEHIND ? branch - TEVRIN_VETTING_LOOK_BEHIND : 0;
        const auto signedDisplacement = static_cast<std::int8_t>(displacement);
        const std::int64_t target = static_cast<std::int64_t>(branch) + 2 + signedDisplacement;
        std::uint64_t start = branch;
        if (vetting.verdict == TEVRIN_VERDICT_LOOP)
            start = vetting.loop_offset;
        else if (vetting.verdict == TEVRIN_VERDICT_CODE && signedDisplacement <= -2 && target >= 0 &&
            static_cast<std::uint64_t>(target) >= lowest)
            start = static_cast<std::uint64_t>(target);
        else if (vetting.access_offset >= lowest)
            start = vetting.access_offset;
        return branch > 0 ? std::min(start, branch - 1) : 0;
    }

    void record(SectionVetting& section, const tevrin_entry& entry, const tevrin_vetting& vetting)
    {
        const std::uint64_t end = entry.rom_offset + 2; // past the displacement, which is in this piece
        const std::uint8_t displacement = byteAt(entry.rom_offset + 1);
        VettedEntry vetted{entry, vetting.verdict, vetting.reason, vetting.access_offset, vetting.loop_offset,
            listingStart(entry, vetting, displacement), {}};
        for (std::uint64_t at = vetted.codeStart; at < end; ++at)
            vetted.code.push_back(byteAt(at));
        section.entries.push_back(std::move(vetted));
    }

    // A byte of the piece being fed, or of the tail of those before it.
    std::uint8_t byteAt(std::uint64_t at) const
    {
        if (at >= offset_)
            return piece_[at - offset_];
        return tail_[(tailEnd_ - at) <= kTailSize ? kTailSize - (tailEnd_ - at) : 0];
    }

    void keepTail(const std::uint8_t* bytes, std::size_t size)
    {
        if (size >= kTailSize) {
            std::memcpy(tail_, bytes + size - kTailSize, kTailSize);
        } else {
            std::memmove(tail_, tail_ + size, kTailSize - size);
            std::memcpy(tail_ + kTailSize - size, bytes, size);
        }
        tailEnd_ = offset_ + size;
    }

    ImageVetting& image_;
    tevrin_scanner* scanners_[2] = {};
    Context contexts_[2] = {};
    Crc32 crc_;
    InternalHeaderReader headerReader_;
    const std::uint8_t* piece_ = nullptr;
    std::uint64_t offset_ = 0;  // of the piece being fed
    std::uint8_t tail_[kTailSize] = {}; // the bytes just before tailEnd_
    std::uint64_t tailEnd_ = 0;
};

std::string openFailure(const std::string& path, int error)
{
    std::error_code code;
    if (std::filesystem::is_directory(path, code))
        return "is a directory";
    return error != 0 ? std::strerror(error) : "cannot be opened";
}

} // namespace

ImageVetting vetImage(const std::string& path, const VetOptions& options)
{
    ImageVetting image;
    image.path = path;
    RomStream stream;
    errno = 0;
    if (!stream.open(path)) {
        image.error = openFailure(path, errno);
        return image;
    }
    std::error_code code;
    image.fileSize = std::filesystem::file_size(path, code);
    if (code) {
        image.error = code.message();
        return image;
    }
    image.headerSize = headerSizeFor(options.header, image.fileSize);
    if (!stream.skipHeader(static_cast<long>(std::min<std::uint64_t>(image.headerSize, image.fileSize)))) {
        image.error = "cannot move past the header";
        return image;
    }
    Reader reader(image, options);
    for (auto bytes = stream.read(); !bytes.empty(); bytes = stream.read())
        reader.feed(bytes.data(), bytes.size());
    if (stream.failed()) {
        image.error = "a read failed";
        return image;
    }
    reader.finish();
    return image;
}

} // namespace tevrin

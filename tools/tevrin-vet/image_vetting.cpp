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

// The ROM data passes through in pieces; the library hands out, with each
// entry, the bytes its listing shows.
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
        for (int i = 0; i < 2; ++i)
            tevrin_scanner_feed_vetted(scanners_[i], bytes, size, onEntry, &contexts_[i]);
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
    struct Context {
        Reader* reader;
        SectionVetting* section;
    };

    static void onEntry(const tevrin_entry* entry, const tevrin_vetting* vetting, void* user)
    {
        const Context& context = *static_cast<const Context*>(user);
        context.reader->record(*context.section, *entry, *vetting);
    }

    void record(SectionVetting& section, const tevrin_entry& entry, const tevrin_vetting& vetting)
    {
        section.entries.push_back({entry, vetting.verdict, vetting.reason, vetting.access_offset, vetting.loop_offset,
            vetting.loop_flags, vetting.code_offset, {vetting.code, vetting.code + vetting.code_size}});
    }

    ImageVetting& image_;
    tevrin_scanner* scanners_[2] = {};
    Context contexts_[2] = {};
    Crc32 crc_;
    InternalHeaderReader headerReader_;
    std::uint64_t offset_ = 0; // of the piece being fed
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

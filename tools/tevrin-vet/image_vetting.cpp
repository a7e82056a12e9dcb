// SPDX-License-Identifier: MIT
#include "tools/tevrin-vet/image_vetting.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <system_error>

#include "tools/common/rom_stream.h"
#include "tools/tevrin-vet/crc32.h"

namespace tevrin {
namespace {

constexpr std::uint32_t kCopierHeaderSize = 512;
// Where the blocks of the internal header lie (ExHiROM, HiROM, LoROM), and
// the ROM offset they all lie before.
constexpr std::uint64_t kHeaderBlocks[] = {0x40FFC0, 0xFFC0, 0x7FC0};
constexpr std::size_t kHeaderBlockSize = 64;
// 0x40FFC0 + 64, the end of the highest block.
constexpr std::uint64_t kHeaderEnd = 0x410000;

// Copier and None force the size. Auto falls out of the switch and goes by file size: 1,049,088
// bytes (1 MiB + 512) gives 512, and 1,048,576 gives 0.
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

// A directory is named as such because the stream refuses one before any fopen can set errno.
// Otherwise the errno that vetImage zeroed and the failed open set gives the text, and 0 a generic
// one.
std::string openFailure(const std::string& path, int error)
{
    std::error_code code;
    if (std::filesystem::is_directory(path, code))
        return "is a directory";
    return error != 0 ? std::strerror(error) : "cannot be opened";
}

// Where the library's entries for one section go.
struct SectionSink {
    ImageVetting& image;
    // Null for streamed images and when tracing failed.
    const tevrin_code_map* map;
    SectionReport& section;
    const EntryFormat& format;
    // An entry is marked kept when its verdict is at least this.
    tevrin_verdict keep;
    bool keepRecords; // Speed Hacks: every entry, for the wait loops
};

// The widths the tracer reached the branch with.
std::optional<std::uint8_t> branchWidths(const tevrin_code_map* map, const tevrin_entry& entry)
{
    std::uint8_t widths = 0;
    // A zero return means no widths are known for that offset.
    if (tevrin_code_map_widths(map, entry.rom_offset, &widths) == 0)
        return std::nullopt;
    return widths;
}

// The library calls this once per entry with the SectionSink as user. Plain sections never carry a
// matching Speed Hacks record, hence the trailing nullptr.
void onEntry(const tevrin_entry* entry, const tevrin_vetting* vetting, void* user)
{
    SectionSink& sink = *static_cast<SectionSink*>(user);
    const EntryView view = {sink.section.kind, *entry, *vetting, sink.image.info, branchWidths(sink.map, *entry),
        vetting->verdict >= sink.keep, nullptr};
    sink.section.add(view, sink.format, sink.keepRecords);
}

// Wait loops, with the Speed Hacks section's records read in step: both come
// in increasing offset order.
struct WaitLoopSink {
    SectionSink section;
    Spool& speedHacks;
    // The Speed Hacks record last read from the spool; hasNext turns false once the spool runs
    // dry.
    EntryRecord next = {};
    bool hasNext = false;
};

void onWaitLoop(const tevrin_entry* entry, const tevrin_vetting* vetting, void* user)
{
    WaitLoopSink& sink = *static_cast<WaitLoopSink*>(user);
    // Records behind this loop's offset are dropped. Since both sequences rise, a dropped record
    // could never match a later loop, so the spool is read only once.
    while (sink.hasNext && sink.next.offset < entry->rom_offset)
        sink.hasNext = sink.speedHacks.read(&sink.next, sizeof sink.next);
    // A record matches only when offset, length and both first bytes agree. It is not consumed
    // here; the next loop's higher offset skips past it.
    const bool same = sink.hasNext && sink.next.offset == entry->rom_offset && sink.next.length == entry->length &&
        sink.next.bytes[0] == entry->bytes[0] && sink.next.bytes[1] == entry->bytes[1];
    const EntryView view = {SectionKind::WaitLoops, *entry, *vetting, sink.section.image.info,
        branchWidths(sink.section.map, *entry), vetting->verdict >= sink.section.keep, same ? &sink.next : nullptr};
    sink.section.section.add(view, sink.section.format, false);
}

void readTraceSummary(const tevrin_code_map* map, ImageInfo& info)
{
    info.traced = true;
    // The summary is copied, then each of its trace.vectors vectors is fetched by index.
    info.trace = *tevrin_code_map_summary(map);
    for (std::uint32_t i = 0; i < info.trace.vectors; ++i) {
        std::uint32_t address = 0;
        const char* name = tevrin_code_map_vector(map, i, &address);
        info.vectors.push_back({name, address});
    }
}

// DIR/STEM.cdl: "CDLv2", the CRC-32 of the ROM data as four little-endian
// bytes, then the map's flags, as debuggers load a code/data log.
std::string writeCodeMapFile(const std::string& folder, const std::string& name, std::uint32_t crc,
    const std::uint8_t* flags, std::size_t size)
{
    std::error_code error;
    // create_directories reports no error when the folder already exists.
    std::filesystem::create_directories(folder, error);
    if (error)
        return "cannot make the folder " + folder + ": " + error.message();
    const std::filesystem::path file = std::filesystem::path(folder) / name;
    std::ofstream out(file, std::ios::binary);
    // Low byte first: a CRC of 0xCBF43926 is written as 26 39 F4 CB.
    const char crcBytes[] = {static_cast<char>(crc), static_cast<char>(crc >> 8), static_cast<char>(crc >> 16),
        static_cast<char>(crc >> 24)};
    out.write("CDLv2", 5);
    out.write(crcBytes, sizeof crcBytes);
    out.write(reinterpret_cast<const char*>(flags), static_cast<std::streamsize>(size));
    out.close();
    // One check after close covers a failed open, write or flush, since each leaves the stream
    // failed. An empty string means success.
    if (!out)
        return "cannot write " + file.string();
    return {};
}

// Images the tracer takes are held whole: traced, vetted with the code map,
// and searched for wait loops.
void vetInMemory(RomStream& stream, std::uint64_t romSize, const VetOptions& options, const OutputNames& names,
    const EntryFormat& format, ImageBuffer& buffer, ImageVetting& image)
{
    ImageInfo& info = image.info;
    // The buffer is reused across images. For a size of 0 it may return null, which is why an
    // empty ROM is not treated as lack of memory.
    std::uint8_t* bytes = buffer.room(static_cast<std::size_t>(romSize));
    if (bytes == nullptr && romSize > 0) {
        image.error = "not enough memory to hold it";
        return;
    }
    // A short count is not an error here; the span covers only the bytes that arrived, and only a
    // read error stops the vetting.
    const std::span<const std::uint8_t> rom(bytes, stream.readInto(bytes, static_cast<std::size_t>(romSize)));
    if (stream.failed()) {
        image.error = "a read failed";
        return;
    }
    Crc32 crc;
    crc.update(rom.data(), rom.size());
    info.crc32 = crc.value();
    char title[TEVRIN_TITLE_SIZE];
    info.map = tevrin_read_map(rom.data(), rom.size(), title);
    info.title = title;

    tevrin_code_map* map = tevrin_trace(rom.data(), rom.size());
    if (map != nullptr) {
        readTraceSummary(map, info);
        // The .cdl is written only when both a folder and a stem were given. Its failure goes to
        // codeMapError, not error, so the scans still run.
        if (!options.codeMapDir.empty() && !names.stem.empty()) {
            info.codeMapName = names.stem + ".cdl";
            image.codeMapError = writeCodeMapFile(options.codeMapDir, info.codeMapName, info.crc32,
                tevrin_code_map_flags(map), rom.size());
        }
    } else {
        // An unknown map means there was no header to trace from; a known map with no trace is put
        // down to memory.
        info.notTraced = info.map == TEVRIN_MAP_UNKNOWN ? "no valid internal header to trace from"
                                                          : "not enough memory to trace it";
    }

    // Section 0 is scanned for fixes and section 1 for speed hacks over the same bytes. Only the
    // speed-hacks pass spools every entry, for the wait-loop matching below.
    for (int i = 0; i < 2; ++i) {
        SectionReport& section = image.sections[i];
        SectionSink sink = {image, map, section, format, options.keep, section.kind == SectionKind::SpeedHacks};
        section.cutShort = tevrin_scan_traced(rom.data(), rom.size(), i == 0 ? TEVRIN_FIXES : TEVRIN_SPEED_HACKS,
                               section.range, map, onEntry, &sink) == TEVRIN_BRANCH_CUT_SHORT;
    }
    SectionReport& speedHacks = image.sections[1];
    // The records spooled by the Speed Hacks scan are read back from the start, so that scan must
    // finish before this point.
    speedHacks.records.rewind();
    WaitLoopSink waits = {{image, map, image.sections[2], format, options.keep, false}, speedHacks.records};
    // Primes next with the first record; hasNext stays false when the spool holds none.
    waits.hasNext = speedHacks.records.read(&waits.next, sizeof waits.next);
    tevrin_find_wait_loops(rom.data(), rom.size(), map, onWaitLoop, &waits);
    // The map outlives every scan that takes it and is released last.
    tevrin_code_map_free(map);
}

// Larger images pass through in pieces to two scanners; they are not traced
// and not searched for wait loops.
void vetStreamed(RomStream& stream, std::uint64_t romSize, const VetOptions& options, const EntryFormat& format,
    ImageVetting& image)
{
    ImageInfo& info = image.info;
    Crc32 crc;
    // The internal header first, so that the listings can give addresses:
    // its three blocks, read where they lie, in a space as large as the
    // ROM's first 4 MiB, which the memory of the rest never holds.
    const std::size_t headerSpan = static_cast<std::size_t>(std::min(romSize, kHeaderEnd));
    std::unique_ptr<std::uint8_t, decltype(&std::free)> header(
        static_cast<std::uint8_t*>(std::calloc(headerSpan, 1)), &std::free);
    char title[TEVRIN_TITLE_SIZE] = {};
    if (header != nullptr) {
        for (const std::uint64_t block : kHeaderBlocks)
            if (block + kHeaderBlockSize <= headerSpan)
                stream.readAt(info.headerSize + block, header.get() + block, kHeaderBlockSize);
        // When calloc fails, map keeps its default and the title stays empty.
        info.map = tevrin_read_map(header.get(), headerSpan, title);
    }
    info.title = title;
    // Freed before streaming, since only map and title are kept.
    header.reset();
    info.notTraced = "larger than the 16 MiB the tracer takes";
    // Section 2 holds the wait loops, which need a trace.
    image.sections[2].searched = false;
    image.sections[2].notSearched = info.notTraced;

    tevrin_scanner* scanners[2] = {tevrin_scanner_new(TEVRIN_FIXES, image.sections[0].range),
        tevrin_scanner_new(TEVRIN_SPEED_HACKS, image.sections[1].range)};
    SectionSink sinks[2] = {{image, nullptr, image.sections[0], format, options.keep, false},
        {image, nullptr, image.sections[1], format, options.keep, false}};
    // Each chunk goes to the CRC and to both scanners, so the file is read once.
    const auto feed = [&](const std::uint8_t* data, std::size_t size) {
        crc.update(data, size);
        for (int i = 0; i < 2; ++i)
            tevrin_scanner_feed_vetted(scanners[i], data, size, onEntry, &sinks[i]);
    };
    for (auto bytes = stream.read(); !bytes.empty(); bytes = stream.read())
        feed(bytes.data(), bytes.size());
    for (int i = 0; i < 2; ++i) {
        // Each finish result sets cutShort before its scanner is freed.
        image.sections[i].cutShort = tevrin_scanner_finish(scanners[i]) == TEVRIN_BRANCH_CUT_SHORT;
        tevrin_scanner_free(scanners[i]);
    }
    info.crc32 = crc.value();
    // The CRC is stored even after a failed read, but the image then reports the error.
    if (stream.failed())
        image.error = "a read failed";
}

} // namespace

std::uint8_t* ImageBuffer::room(std::size_t size)
{
    // The buffer only grows; a smaller request reuses the larger block. When allocation fails,
    // reset has already released the old block, so capacity drops to 0 and null is returned.
    if (size > capacity_) {
        bytes_.reset(new (std::nothrow) std::uint8_t[size]);
        capacity_ = bytes_ != nullptr ? size : 0;
    }
    return bytes_.get();
}

void vetImage(const std::string& path, const VetOptions& options, const OutputNames& names,
    const EntryFormat& format, ImageBuffer& buffer, ImageVetting& image)
{
    ImageInfo& info = image.info;
    info.path = path;
    // The ranges are set before any scan reads them, on both paths.
    image.sections[0].range = options.fixRange;
    image.sections[1].range = options.hackRange;
    RomStream stream;
    // Zeroed so that a failure without errno reads as "cannot be opened".
    errno = 0;
    if (!stream.open(path)) {
        image.error = openFailure(path, errno);
        return;
    }
    std::error_code code;
    info.fileSize = std::filesystem::file_size(path, code);
    if (code) {
        image.error = code.message();
        return;
    }
    info.headerSize = headerSizeFor(options.header, info.fileSize);
    // The header is capped at the file size. A 300-byte file under Copier seeks to 300 and gets a
    // ROM size of 0 instead of an unsigned underflow.
    if (!stream.skipHeader(static_cast<long>(std::min<std::uint64_t>(info.headerSize, info.fileSize)))) {
        image.error = "cannot move past the header";
        return;
    }
    const std::uint64_t romSize = info.fileSize - std::min<std::uint64_t>(info.headerSize, info.fileSize);
    // Images up to the trace limit are held whole and traced; larger ones are streamed.
    if (romSize <= TEVRIN_TRACE_LIMIT)
        vetInMemory(stream, romSize, options, names, format, buffer, image);
    else
        vetStreamed(stream, romSize, options, format, image);
}

} // namespace tevrin

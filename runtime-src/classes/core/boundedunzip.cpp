/*
 * Adds up the sizes that a zip archive's directory declares, and unpacks one entry at a time into
 * an open file while holding it to its declared size and checksum. copyEntry opens the entry raw
 * and picks a reader by compression method. The reader pulls chunks from minizip, inflates them if
 * needed and passes them to a Sink, which counts, sums and writes them. The checksum and a missing
 * tail are judged after the reader has finished. declaredTotal moves the archive's current entry,
 * so it belongs before a walk over the entries, not inside one.
 */
#include "core/boundedunzip.h"

#include <vector>

#include <zlib.h>

namespace {

constexpr size_t kChunkBytes = 16384;
constexpr int kStored = 0;

// Takes the entry's bytes as they come: writes what fits in the declared
// size, sums their checksum, and says TooLong when more arrive.
struct Sink {
    FILE* out = nullptr;
    uint64_t declared = 0;
    uint64_t written = 0;
    uLong crc = crc32(0L, Z_NULL, 0);

    // written never passes declared, so the subtraction for room cannot wrap. With 10 bytes
    // declared, 8 written and 5 arriving, room is 2: two bytes are written and summed, and the
    // other three make the result TooLong.
    BoundedUnzip::Result put(const char* data, size_t count)
    {
        const uint64_t room = declared - written;
        const size_t take = count > room ? static_cast<size_t>(room) : count;
        if (take > 0) {
            if (std::fwrite(data, 1, take, out) != take) return BoundedUnzip::Result::WriteFailed;
            crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(take));
            written += take;
        }
        return take < count ? BoundedUnzip::Result::TooLong : BoundedUnzip::Result::Ok;
    }
};

// Gives Ok whenever the raw bytes run out, even if they are fewer than declared; copyEntry
// compares the totals afterwards.
BoundedUnzip::Result copyStored(unzFile zip, Sink& sink, std::vector<char>& in, int& code)
{
    for (;;) {
        const int got = unzReadCurrentFile(zip, in.data(), static_cast<unsigned>(in.size()));
        if (got < 0) {
            code = got;
            return BoundedUnzip::Result::ReadFailed;
        }
        if (got == 0) return BoundedUnzip::Result::Ok;
        const BoundedUnzip::Result put = sink.put(in.data(), static_cast<size_t>(got));
        if (put != BoundedUnzip::Result::Ok) return put;
    }
}

BoundedUnzip::Result copyDeflated(unzFile zip, Sink& sink, std::vector<char>& in, int& code)
{
    std::vector<char> out(kChunkBytes);
    z_stream stream = {};
    // Negative window bits: the raw deflate stream of a zip entry, no header.
    const int started = inflateInit2(&stream, -MAX_WBITS);
    if (started != Z_OK) {
        code = started;
        return BoundedUnzip::Result::ReadFailed;
    }
    BoundedUnzip::Result result = BoundedUnzip::Result::Ok;
    bool ended = false;
    while (!ended && result == BoundedUnzip::Result::Ok) {
        const int got = unzReadCurrentFile(zip, in.data(), static_cast<unsigned>(in.size()));
        if (got < 0) {
            code = got;
            result = BoundedUnzip::Result::ReadFailed;
            break;
        }
        if (got == 0) {
            // The raw bytes ran out before the stream's end mark.
            result = BoundedUnzip::Result::TooShort;
            break;
        }
        stream.next_in = reinterpret_cast<Bytef*>(in.data());
        stream.avail_in = static_cast<uInt>(got);
        // Every pass either fills the output chunk or uses up the input.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            // If the last pass filled the output chunk exactly and no input is left, this pass
            // makes no progress and gives Z_BUF_ERROR. That code is not treated as a failure
            // below: the sink gets 0 bytes and the outer loop fetches more input.
            const int inflated = inflate(&stream, Z_NO_FLUSH);
            if (inflated == Z_NEED_DICT || inflated == Z_DATA_ERROR || inflated == Z_MEM_ERROR ||
                inflated == Z_STREAM_ERROR) {
                // Z_NEED_DICT is a positive status rather than an error code, so the caller is
                // given Z_DATA_ERROR in its place.
                code = inflated == Z_NEED_DICT ? Z_DATA_ERROR : inflated;
                result = BoundedUnzip::Result::ReadFailed;
                break;
            }
            result = sink.put(out.data(), out.size() - stream.avail_out);
            if (inflated == Z_STREAM_END) ended = true;
        } while (result == BoundedUnzip::Result::Ok && !ended && stream.avail_out == 0);
    }
    // The breaks above leave the loops instead of returning, so zlib's state is freed on errors
    // too.
    inflateEnd(&stream);
    return result;
}

} // namespace

bool BoundedUnzip::declaredTotal(unzFile zip, uint64_t& total)
{
    total = 0;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) return false;
    // An empty archive has no first entry to step to; its total is 0.
    if (global.number_entry == 0) return true;
    int step = unzGoToFirstFile(zip);
    while (step == UNZ_OK) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        // Saturates: a sum that wraps must not look small.
        total = info.uncompressed_size > UINT64_MAX - total ? UINT64_MAX : total + info.uncompressed_size;
        step = unzGoToNextFile(zip);
    }
    // Any code other than the end of the list means the walk broke off and the total is only
    // partial.
    return step == UNZ_END_OF_LIST_OF_FILE && unzGoToFirstFile(zip) == UNZ_OK;
}

// Bytes written before a failure stay in out, so after any result but Ok the caller holds an
// incomplete or wrong file. out is left open.
BoundedUnzip::Result BoundedUnzip::copyEntry(unzFile zip, FILE* out, int& code)
{
    code = 0;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        code = UNZ_BADZIPFILE;
        return Result::ReadFailed;
    }
    int method = 0;
    int level = 0;
    // Raw: minizip hands over the stored bytes, bounded by the compressed size.
    const int opened = unzOpenCurrentFile2(zip, &method, &level, 1);
    if (opened != UNZ_OK) {
        code = opened;
        return Result::OpenFailed;
    }
    Sink sink;
    sink.out = out;
    sink.declared = info.uncompressed_size;
    std::vector<char> in(kChunkBytes);
    // Stands when neither reader takes the method: nothing is read or written, but the entry is
    // still closed below.
    Result result = Result::Unsupported;
    if (method == kStored) {
        result = copyStored(zip, sink, in, code);
    } else if (method == Z_DEFLATED) {
        result = copyDeflated(zip, sink, in, code);
    }
    // A raw read checks no CRC when it is closed: that is done here.
    unzCloseCurrentFile(zip);
    // Catches too few stored bytes and a deflate stream whose end mark comes early. Size goes
    // before checksum, so a cut entry is reported as TooShort and not as BadChecksum.
    if (result == Result::Ok && sink.written < sink.declared) result = Result::TooShort;
    if (result == Result::Ok && sink.crc != info.crc) result = Result::BadChecksum;
    if (result == Result::TooLong || result == Result::TooShort || result == Result::Unsupported) {
        code = UNZ_BADZIPFILE;
    } else if (result == Result::BadChecksum) {
        code = UNZ_CRCERROR;
    }
    return result;
}

const char* BoundedUnzip::describe(Result result)
{
    switch (result) {
    case Result::Ok:
        return "unpacked";
    case Result::OpenFailed:
        return "cannot be opened";
    case Result::ReadFailed:
        return "cannot be read";
    case Result::TooLong:
        return "longer than its declared size";
    case Result::TooShort:
        return "shorter than its declared size";
    case Result::BadChecksum:
        return "does not match its checksum";
    case Result::Unsupported:
        return "compressed by a method this client does not read";
    case Result::WriteFailed:
        return "cannot be written";
    }
    // Reached only by a value outside the enum.
    return "cannot be read";
}

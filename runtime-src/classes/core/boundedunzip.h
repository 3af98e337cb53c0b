#pragma once
// Reads zip archives for the two unpackers (UtilEx::unZipFile and
// DownManager::decompress) on the terms the archive declares. Archives come
// from servers, so what they declare is all that may be written:
// - an archive whose entries declare more than MAX_TOTAL_BYTES unpacked is
//   refused before anything is written (the unpackers name the limit in their
//   log lines);
// - an entry is read raw and inflated here rather than by minizip, which
//   silently stops at the declared size: an entry yields exactly its declared
//   size with its declared checksum, and a stream that runs longer, or ends
//   shorter, is a corrupt entry of which nothing past the declared size is
//   written. Stored and deflated entries are read; any other method is corrupt.
// No state; any thread.

#include <cstdint>
#include <cstdio>

#include <minizip/unzip.h>

class BoundedUnzip {
public:
    static constexpr uint64_t MAX_TOTAL_BYTES = 512ull * 1024 * 1024;

    enum class Result {
        Ok,
        OpenFailed,  // the entry could not be opened
        ReadFailed,  // minizip or zlib reported an error (code says which)
        TooLong,     // the stream holds more than the declared size
        TooShort,    // the stream ends before the declared size
        BadChecksum, // the bytes do not match the declared CRC
        Unsupported, // a compression method other than stored or deflated
        WriteFailed, // out took fewer bytes than given
    };

    // The unpacked sizes the entries declare, added up; false when the
    // directory cannot be read. The archive is left at its first entry.
    static bool declaredTotal(unzFile zip, uint64_t& total);

    // Copies the current entry (not yet open) into out, then closes the entry. code is the minizip or zlib code of a
    // read failure, UNZ_CRCERROR for a bad checksum and UNZ_BADZIPFILE for a size that does not hold; 0 otherwise.
    static Result copyEntry(unzFile zip, FILE* out, int& code);

    // A few words for a log line, e.g. "longer than its declared size".
    static const char* describe(Result result);
};

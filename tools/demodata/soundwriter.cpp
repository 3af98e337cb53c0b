/*
 * Builds the whole WAV file in memory, header first and samples after it, and writes it in one
 * call.
 */
#include "soundwriter.h"

#include <cmath>
#include <cstdint>

#include "bytesfile.h"

namespace {

// Appends the low bytes in little-endian order, as WAV needs: 22050 in 4 bytes becomes 22 56 00 00
// in hex.
void put(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xff));
}

} // namespace

bool SoundWriter::writeHit(const std::string& path)
{
    constexpr int kRate = 22050;
    constexpr int kSamples = kRate / 6;
    std::string samples;
    double phase = 0.0;
    for (int i = 0; i < kSamples; ++i) {
        const double t = double(i) / kSamples;
        // Adding up the phase keeps the wave continuous while its pitch falls from 440 towards 140
        // Hz.
        phase += 2.0 * 3.14159265358979 * (440.0 - 300.0 * t) / kRate;
        const double v = std::sin(phase) * (1.0 - t) * (1.0 - t) * 12000.0;
        put(samples, uint32_t(int32_t(std::lround(v))) & 0xffff, 2);
    }
    std::string wav = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 36 bytes of headers plus 7350 of samples
    // make 7386.
    put(wav, uint32_t(36 + samples.size()), 4);
    wav += "WAVEfmt ";
    put(wav, 16, 4);
    put(wav, 1, 2); // PCM
    put(wav, 1, 2); // mono
    put(wav, kRate, 4);
    put(wav, kRate * 2, 4);
    put(wav, 2, 2);
    put(wav, 16, 2);
    wav += "data";
    put(wav, uint32_t(samples.size()), 4);
    wav += samples;
    return BytesFile::write(path, wav);
}

/*
 * Saves linked GL programs as files and turns them back into programs on a later start. Both load
 * and store derive one key from the driver's strings and the sources, and hash it into a file
 * name. The load path checks the file's layout and its full key before the driver sees the binary,
 * then checks the driver's verdict. The store path writes the same layout in the same order. Both
 * need a current GL context and share the folder setting and the counters.
 */
#include "renderer/programbinarycache.h"

#include <GL/glew.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "base/fnv1a.h"
#include "base/log.h"
#include "renderer/glerrors.h"

namespace cocos2d {

namespace {

// Exactly four characters with no terminator, so sizeof kMagic is also the offset of the first
// field after it.
constexpr char kMagic[4] = {'Q', 'P', 'B', '1'};
// Larger files are not ours: a linked program of this engine is a few kB.
constexpr std::uintmax_t kMostEntryBytes = 16u * 1024u * 1024u;

ProgramBinaryCache::Counts s_counts;
std::string s_folder;

std::string glText(GLenum name)
{
    // glGetString returns null on an error, and a std::string must not be made from a null
    // pointer.
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

// The driver that made the binary: another one (or another version) cannot
// be handed it.
std::string driverIdentity()
{
    return glText(GL_VENDOR) + '\n' + glText(GL_RENDERER) + '\n' + glText(GL_VERSION) + '\n' +
           glText(GL_SHADING_LANGUAGE_VERSION);
}

// What an entry is filed and checked under: the driver and the sources.
std::string entryKey(const std::string& sources) { return driverIdentity() + '\0' + sources; }

std::string entryPath(const std::string& key)
{
    const std::string folder = ProgramBinaryCache::folder();
    if (folder.empty()) return "";
    static const char* digits = "0123456789abcdef";
    uint64_t hash = fnv1a(key.data(), key.size());
    std::string name(16, '0');
    // Filled from the last digit backwards, four bits at a time: a hash of 0x1f puts f at index 15
    // and 1 at index 14, and the rest become 0. The name therefore always has 16 digits.
    for (int i = 15; i >= 0; --i, hash >>= 4) name[static_cast<size_t>(i)] = digits[hash & 0xf];
    return folder + "/" + name + ".bin";
}

void putU32(std::vector<char>& out, uint32_t value)
{
    // Lowest byte first whatever the machine's byte order: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

bool takeU32(const std::vector<char>& in, size_t& at, uint32_t& value)
{
    // The caller must keep `at` within the size, because the subtraction is unsigned and would
    // wrap to a huge number.
    if (in.size() - at < 4) return false;
    value = 0;
    // Going through unsigned char stops a byte such as 0x80 from being sign-extended over the
    // higher bits.
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    at += 4;
    return true;
}

// The format and binary of an entry whose stored key is `key`; false for a
// missing, short, damaged or foreign file.
bool readEntry(const std::string& path, const std::string& key, GLenum& format, std::vector<char>& binary)
{
    std::error_code error;
    // The size is looked up first, so an oversized file is turned away before any of it is read
    // into memory.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return false;
    if (size > kMostEntryBytes) return false;
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t at = sizeof kMagic;
    if (bytes.size() < at || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
    uint32_t keyLength = 0;
    // The length comes from the file, so it is compared with the bytes left before anything is
    // read through it.
    if (!takeU32(bytes, at, keyLength) || bytes.size() - at < keyLength) return false;
    if (key.compare(0, std::string::npos, bytes.data() + at, keyLength) != 0) return false;
    at += keyLength;
    uint32_t storedFormat = 0;
    uint32_t length = 0;
    // The binary must fill the rest of the file exactly: a cut-off file and one with extra bytes
    // at the end both fail. The outputs are set only after this check.
    if (!takeU32(bytes, at, storedFormat) || !takeU32(bytes, at, length) || length == 0 ||
        bytes.size() - at != length) {
        return false;
    }
    format = storedFormat;
    binary.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return true;
}

} // namespace

void ProgramBinaryCache::setFolder(const std::string& path) { s_folder = path; }

std::string ProgramBinaryCache::folder()
{
    if (!s_folder.empty()) return s_folder;
    // A relative or empty value is passed over, and HOME is tried next.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
        return std::string(xdg) + "/quenmar/programs";
    }
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return std::string(home) + "/.cache/quenmar/programs";
    }
    return "";
}

bool ProgramBinaryCache::isSupported()
{
    // GLEW leaves these pointers null when the driver lacks the functions. The count starts at 0,
    // so a query that writes nothing also reads as unsupported.
    if (!glGetProgramBinary || !glProgramBinary) return false;
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    return formats > 0;
}

unsigned int ProgramBinaryCache::load(const std::string& sources)
{
    if (!isSupported()) return 0;
    const std::string key = entryKey(sources);
    const std::string path = entryPath(key);
    if (path.empty()) return 0;
    std::error_code error;
    // A file that is simply absent returns here without counting as refused.
    if (!std::filesystem::exists(path, error)) return 0;
    GLenum format = 0;
    std::vector<char> binary;
    if (!readEntry(path, key, format, binary)) {
        ++s_counts.refused;
        return 0;
    }
    // Errors left by earlier GL calls would otherwise be blamed on this binary by the check below.
    discardGLErrors();
    GLuint program = glCreateProgram();
    glProgramBinary(program, format, binary.data(), static_cast<GLsizei>(binary.size()));
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // Either sign of refusal deletes the new program, so nothing is left behind when 0 is
    // returned.
    if (glGetError() != GL_NO_ERROR || linked != GL_TRUE) {
        glDeleteProgram(program);
        ++s_counts.refused;
        return 0;
    }
    ++s_counts.loaded;
    return program;
}

void ProgramBinaryCache::store(unsigned int program, const std::string& sources)
{
    if (!isSupported()) return;
    const std::string key = entryKey(sources);
    const std::string path = entryPath(key);
    if (path.empty()) return;
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || static_cast<std::uintmax_t>(length) > kMostEntryBytes) return;
    std::vector<char> binary(static_cast<size_t>(length));
    GLenum format = 0;
    GLsizei written = 0;
    discardGLErrors();
    glGetProgramBinary(program, length, &written, &format, binary.data());
    if (glGetError() != GL_NO_ERROR || written <= 0) return;
    // The driver may write fewer bytes than it announced; trimming keeps the stored length equal
    // to the real one.
    binary.resize(static_cast<size_t>(written));

    // The order must match readEntry: magic, key length, key, format, binary length, binary. A
    // 300-byte key and a 5000-byte binary give 4 + 4 + 300 + 4 + 4 + 5000 = 5316 bytes.
    std::vector<char> bytes(kMagic, kMagic + sizeof kMagic);
    putU32(bytes, static_cast<uint32_t>(key.size()));
    bytes.insert(bytes.end(), key.begin(), key.end());
    putU32(bytes, format);
    putU32(bytes, static_cast<uint32_t>(binary.size()));
    bytes.insert(bytes.end(), binary.begin(), binary.end());

    std::error_code error;
    // An error here is not checked, since without the folder the file below cannot be opened and
    // that case is handled.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    // Written aside and renamed into place: a client starting meanwhile
    // reads the old entry or the new one, never half of one.
    const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Also true when the file could not be opened. The message is logged once per process,
        // however many programs fail.
        if (!file) {
            file.close();
            std::filesystem::remove(temporary, error);
            static bool logged = false;
            if (!logged) {
                logged = true;
                log("ProgramBinaryCache::store: cannot write %s; programs are compiled at each start",
                    temporary.c_str());
            }
            return;
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return;
    }
    ++s_counts.stored;
}

ProgramBinaryCache::Counts ProgramBinaryCache::counts() { return s_counts; }

} // namespace cocos2d

// Temporary folders and whole-file helpers for tests.
#include "temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

// Keeps drawing a random name until create_directory makes a new folder; for a name that already
// exists it returns false and the loop draws again.
TempDir::TempDir()
{
    std::random_device random;
    for (;;) {
        fs::path candidate = fs::temp_directory_path() / ("vellumet-test-" + std::to_string(random()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate.string();
            return;
        }
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind silently.
    fs::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const
{
    return (fs::path(path_) / name).string();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file leaves the stream failed, so both iterators are equal and the result is
    // empty.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

std::string PatternBytes(size_t size, unsigned step)
{
    std::string bytes(size, '\0');
    // Adding i / 251 shifts the pattern by one every 251 bytes, so it does not repeat every 256:
    // with step 7, byte 251 is (1757 + 1) & 0xFF = 222.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * step + i / 251) & 0xFF);
    return bytes;
}

uint64_t HashFile(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    // These are the 64-bit FNV-1a offset basis and prime.
    uint64_t hash = 14695981039346656037ull;
    uint64_t size = 0;
    int c;
    while ((c = getc(f)) != EOF) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        ++size;
    }
    fclose(f);
    return hash ^ (size * 0x9E3779B97F4A7C15ull) ^ 1;
}

std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, ec)) {
        std::error_code sizeError;
        // is_regular_file follows links, so the is_symlink check gives a link to a file -1 too.
        long long size = entry.is_regular_file(sizeError) && !entry.is_symlink(sizeError)
                             ? static_cast<long long>(entry.file_size(sizeError)) : -1;
        names.push_back(entry.path().filename().string() + " " + std::to_string(size));
    }
    // Sorted because directory_iterator's order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder for a test's files, removed with everything in it at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path of name inside the folder.
    std::string File(const std::string& name) const;

private:
    std::string path_;
};

// Whole-file helpers for tests; ReadFile returns "" for a missing file.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// size bytes of every value, in an order that is not a simple count.
std::string PatternBytes(size_t size, unsigned step = 7);

// FNV-1a of the file's bytes, mixed with its size; 0 when it cannot be read.
uint64_t HashFile(const std::string& path);

// The names in a folder, sorted, each with the size of a regular file or
// -1 for anything else: "name 123". Proves that nothing appeared.
std::vector<std::string> ListFolder(const std::string& path);

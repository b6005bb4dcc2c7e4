// The paths dump_files.h builds: an unfinished replacement beside its
// target with at most 200 bytes of the target's name, a relative symbolic
// link followed from its own folder, the spool file in TMPDIR. Links and
// TMPDIR are POSIX only.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "dump/files/dump_files.h"
#include "temp_dir.h"

namespace {

// The replacement is made in the target's folder, named after it.
TEST(DumpFilesTest, ReplacementBesideTarget)
{
    TempDir dir;
    const struct {
        const char* what;
        std::string name;  // the target's
        std::string kept;  // what the replacement's name keeps of it
    } CASES[] = {
        {"a short name", "out.txt", "out.txt"},
        {"a name of 200 bytes", std::string(196, 'n') + ".txt", std::string(196, 'n') + ".txt"},
        {"a name of 250 bytes", std::string(246, 'n') + ".txt", std::string(200, 'n')},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        const std::string target = dir.File(c.name);
#ifdef _WIN32
        // The ANSI calls take no path past MAX_PATH; under Wine _open makes
        // such a file, which _unlink then does not find.
        if (target.size() + 28 >= MAX_PATH)
            continue;
#endif
        char* temp = nullptr;
        FILE* f = OpenReplacementOutput(target.c_str(), &temp);
        ASSERT_NE(f, nullptr) << strerror(errno);
        ASSERT_NE(temp, nullptr);
        const std::string path = temp;
        const std::string prefix = dir.File("." + c.kept + ".vellumet-unfinished-");
        EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
        EXPECT_EQ(path.size(), prefix.size() + 6) << path;
        EXPECT_TRUE(FileExists(path));
        EXPECT_FALSE(FileExists(target));
        fclose(f);
        EXPECT_TRUE(RemoveFile(temp)) << strerror(errno);
        EXPECT_FALSE(FileExists(path));
        free(temp);
    }
}

#ifndef _WIN32
// A relative link names a file in the link's folder, not the caller's.
TEST(DumpFilesTest, RelativeLinkFollowedFromItsFolder)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0755), 0);
    WriteFile(dir.File("sub/there.txt"), "x");
    const struct {
        const char* what;
        const char* link;     // where sub/link points
        OutputPathKind kind;
        const char* reached;  // the path resolved, below the test's folder
    } CASES[] = {
        {"an existing file", "there.txt", OUTPUT_PATH_REGULAR, "sub/there.txt"},
        {"a new file", "new.txt", OUTPUT_PATH_NEW, "sub/new.txt"},
        {"a link to a link", "link2", OUTPUT_PATH_REGULAR, "sub/there.txt"},
    };
    ASSERT_EQ(symlink("there.txt", dir.File("sub/link2").c_str()), 0);
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        unlink(dir.File("sub/link").c_str());
        ASSERT_EQ(symlink(c.link, dir.File("sub/link").c_str()), 0);
        OutputPathKind kind = OUTPUT_PATH_IN_PLACE;
        char* resolved = nullptr;
        ASSERT_TRUE(LookAtOutputPath(dir.File("sub/link").c_str(), &kind, &resolved));
        EXPECT_EQ(kind, c.kind);
        ASSERT_NE(resolved, nullptr);
        EXPECT_EQ(std::string(resolved), dir.File(c.reached));
        free(resolved);
    }
}

// The spool file is made in the folder TMPDIR names, and removed at once:
// where that folder is missing there is none.
TEST(DumpFilesTest, SpoolFileInTmpdir)
{
    TempDir dir;
    const char* saved = getenv("TMPDIR");
    const std::string before = saved ? saved : "";
    setenv("TMPDIR", dir.File("missing").c_str(), 1);
    FILE* none = OpenSpoolFile();
    setenv("TMPDIR", dir.Path().c_str(), 1);
    FILE* f = OpenSpoolFile();
    if (saved)
        setenv("TMPDIR", before.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(none, nullptr);
    if (none)
        fclose(none);
    ASSERT_NE(f, nullptr) << strerror(errno);
    EXPECT_TRUE(ListFolder(dir.Path()).empty());
    EXPECT_GE(fputs("spooled", f), 0);
    rewind(f);
    char back[8] = {};
    EXPECT_EQ(fread(back, 1, 7, f), 7u);
    EXPECT_STREQ(back, "spooled");
    fclose(f);
}
#endif

} // namespace

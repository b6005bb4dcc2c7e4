// vellumet.exe's own resources read back as Windows reads them: the manifest
// through an activation context made from it, the version through the
// version API, the icon through the icon API. Run under Wine in both Windows
// builds, in the folder that holds vellumet.exe.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "resource.h"

namespace {

const char PROGRAM[] = ".\\vellumet.exe";

std::string ProgramPath()
{
    char path[MAX_PATH];
    DWORD n = GetFullPathNameA(PROGRAM, sizeof path, path, nullptr);
    return n > 0 && n < sizeof path ? std::string(path) : std::string();
}

// What QueryActCtxW returns for CompatibilityInformationInActivationContext,
// as the system lays it out today: the headers' older record lacks the
// version field.
struct CompatibilityElement {
    GUID id;
    ACTCTX_COMPATIBILITY_ELEMENT_TYPE type;
    ULONGLONG maxVersionTested;
};
struct CompatibilityInformation {
    DWORD count;
    CompatibilityElement elements[8];
};
static_assert(sizeof(CompatibilityElement) == 32 && offsetof(CompatibilityInformation, elements) == 8,
              "the layout of 32- and 64-bit Windows alike");

// The program loaded as data: its resources, none of its code.
class ProgramResourcesTest : public testing::Test {
protected:
    void SetUp() override
    {
        path_ = ProgramPath();
        module_ = LoadLibraryExA(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << "cannot load " << path_ << ": error " << GetLastError();
    }
    void TearDown() override
    {
        if (module_)
            FreeLibrary(module_);
    }

    // The bytes of one resource, empty when there is none.
    std::string Resource(LPCSTR type, LPCSTR name) const
    {
        HRSRC found = FindResourceA(module_, name, type);
        HGLOBAL loaded = found ? LoadResource(module_, found) : nullptr;
        const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
        return bytes ? std::string(bytes, SizeofResource(module_, found)) : std::string();
    }

    std::string path_;
    HMODULE module_ = nullptr;
};

// The manifest makes an activation context, which is what Windows does with
// it when the program starts: run as the invoker, the four supported
// systems, system DPI awareness, and common controls version 6 bound. The
// active code page stays the system's.
TEST_F(ProgramResourcesTest, ManifestIsHonoured)
{
    std::string manifest = Resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
    ASSERT_FALSE(manifest.empty()) << "no RT_MANIFEST 1";
    EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos);

    ACTCTXA request;
    memset(&request, 0, sizeof request);
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path_.c_str();
    request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    HANDLE context = CreateActCtxA(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << "the manifest was refused: error " << GetLastError();

    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION runLevel;
    memset(&runLevel, 0, sizeof runLevel);
    SIZE_T size = 0;
    ASSERT_TRUE(QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &runLevel,
                             sizeof runLevel, &size));
    EXPECT_EQ(runLevel.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(runLevel.UiAccess, 0u);

    CompatibilityInformation compatibility;
    memset(&compatibility, 0, sizeof compatibility);
    ASSERT_TRUE(QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext, &compatibility,
                             sizeof compatibility, &size));
    const GUID SYSTEMS[] = {
        {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}},  // Windows 7
        {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}},  // Windows 8
        {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}},  // Windows 8.1
        {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}},  // Windows 10 and 11
    };
    ASSERT_EQ(compatibility.count, 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(compatibility.elements[i].type, ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS);
        EXPECT_TRUE(IsEqualGUID(compatibility.elements[i].id, SYSTEMS[i]));
    }

    wchar_t dpiAware[32] = L"";
    ASSERT_TRUE(QueryActCtxSettingsW(0, context, nullptr, L"dpiAware", dpiAware, 32, &size));
    EXPECT_STREQ(dpiAware, L"true");

    // The assemblies the context binds: the program, then its dependencies.
    // Each record is followed by the paths it points to.
    alignas(ACTIVATION_CONTEXT_DETAILED_INFORMATION) unsigned char detail[4096];
    ASSERT_TRUE(QueryActCtxW(0, context, nullptr, ActivationContextDetailedInformation, detail, sizeof detail,
                             &size));
    const DWORD assemblies = reinterpret_cast<const ACTIVATION_CONTEXT_DETAILED_INFORMATION*>(detail)->ulAssemblyCount;
    std::wstring controls;
    for (DWORD index = 1; index <= assemblies; ++index) {
        alignas(ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION) unsigned char assembly[4096];
        if (!QueryActCtxW(0, context, &index, AssemblyDetailedInformationInActivationContext, assembly,
                          sizeof assembly, &size))
            continue;
        const wchar_t* identity =
            reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(assembly)
                ->lpAssemblyEncodedAssemblyIdentity;
        if (identity && wcsstr(identity, L"Microsoft.Windows.Common-Controls"))
            controls = identity;
    }
    ReleaseActCtx(context);
    EXPECT_NE(controls.find(L"version=\"6."), std::wstring::npos) << "bound: " << controls.c_str();
}

// The version resource: project()'s version in the fixed part and in both
// string tables, Japanese in code page 932 and English, each named in the
// translations.
TEST_F(ProgramResourcesTest, VersionIsTheProjects)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path_.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no RT_VERSION";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path_.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    const DWORD MS = MAKELONG(VELLUMET_VERSION_MINOR, VELLUMET_VERSION_MAJOR);
    const DWORD LS = MAKELONG(0, VELLUMET_VERSION_PATCH);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, MS);
    EXPECT_EQ(fixed->dwFileVersionLS, LS);
    EXPECT_EQ(fixed->dwProductVersionMS, MS);
    EXPECT_EQ(fixed->dwProductVersionLS, LS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    WORD* translations = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                               &length));
    ASSERT_EQ(length, 8u);
    EXPECT_EQ(translations[0], 0x0411);
    EXPECT_EQ(translations[1], 932);
    EXPECT_EQ(translations[2], 0x0409);
    EXPECT_EQ(translations[3], 1200);

    struct Value {
        const wchar_t* name;
        const wchar_t* expected;
    };
    const wchar_t* VERSION = VELLUMET_VERSION_WIDE;
    const struct Table {
        const wchar_t* block;
        Value values[4];
    } tables[] = {
        {L"041103A4", {{L"ProductName", L"Vellumet"}, {L"ProductVersion", VERSION}, {L"FileVersion", VERSION},
                       {L"FileDescription", L"Vellumet 16 進ダンプ"}}},
        {L"040904B0", {{L"ProductName", L"Vellumet"}, {L"ProductVersion", VERSION}, {L"FileVersion", VERSION},
                       {L"FileDescription", L"Vellumet hexadecimal dump"}}},
    };
    for (const Table& table : tables) {
        for (const Value& value : table.values) {
            std::wstring query = std::wstring(L"\\StringFileInfo\\") + table.block + L"\\" + value.name;
            SCOPED_TRACE(testing::Message() << query.c_str());
            wchar_t* text = nullptr;
            ASSERT_TRUE(VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&text), &length));
            EXPECT_STREQ(text, value.expected);
        }
    }
}

#pragma pack(push, 2)
struct IconGroupEntry {
    BYTE width, height, colors, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
struct IconGroupHeader {
    WORD reserved, type, count;
};
#pragma pack(pop)

// The program's icon, the first group: 16, 32 and 48 pixels, each of which
// Windows picks for its size and makes into an icon of that size.
TEST_F(ProgramResourcesTest, IconHasThreeSizes)
{
    std::string group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEA(IDI_PROGRAM));
    ASSERT_GE(group.size(), sizeof(IconGroupHeader)) << "no RT_GROUP_ICON " << IDI_PROGRAM;
    const auto* header = reinterpret_cast<const IconGroupHeader*>(group.data());
    ASSERT_EQ(header->type, 1);
    ASSERT_EQ(header->count, 3);
    ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + 3 * sizeof(IconGroupEntry));
    const auto* entries = reinterpret_cast<const IconGroupEntry*>(group.data() + sizeof(IconGroupHeader));

    const int SIZES[] = {16, 32, 48};
    for (int i = 0; i < 3; ++i) {
        const int pixels = SIZES[i];
        SCOPED_TRACE(pixels);
        EXPECT_EQ(entries[i].width, pixels);
        EXPECT_EQ(entries[i].height, pixels);
        EXPECT_EQ(entries[i].bitCount, 32);
        int id = LookupIconIdFromDirectoryEx(reinterpret_cast<BYTE*>(&group[0]), TRUE, pixels, pixels,
                                             LR_DEFAULTCOLOR);
        EXPECT_EQ(id, entries[i].id);
        std::string bits = Resource(RT_ICON, MAKEINTRESOURCEA(id));
        ASSERT_FALSE(bits.empty());
        HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(&bits[0]), static_cast<DWORD>(bits.size()),
                                              TRUE, 0x00030000, pixels, pixels, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr);
        ICONINFO iconInfo;
        ASSERT_TRUE(GetIconInfo(icon, &iconInfo));
        BITMAP bitmap;
        ASSERT_TRUE(GetObjectA(iconInfo.hbmColor, sizeof bitmap, &bitmap));
        EXPECT_EQ(bitmap.bmWidth, pixels);
        EXPECT_EQ(bitmap.bmHeight, pixels);
        DeleteObject(iconInfo.hbmColor);
        DeleteObject(iconInfo.hbmMask);
        DestroyIcon(icon);
    }
}

} // namespace

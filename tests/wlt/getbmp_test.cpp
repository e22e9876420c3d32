/*
 * Runs GetBmp on files in a temporary folder and checks its status code, the bytes of id.bmp and
 * the exact set of names left in the folder. GetBmpTest gives each test a fresh folder and the
 * portrait's bytes; the tests write an input with WriteFile, call Decode, and read the result back
 * with ReadFile, Le and Names. Comparing whole name sets is what exposes a leftover temporary
 * file. HugeHeader and EncodeWebP build inputs whose picture size is wrong, while OtherProcesses
 * supplies process ids for the test of abandoned temporary files.
 */
#include <WltRS.h>
#include <gtest/gtest.h>
#include <webp/encode.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "portrait.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr int kW = WLT_PHOTO_WIDTH;
constexpr int kH = WLT_PHOTO_HEIGHT;

// A file that cannot be opened yields an empty vector, not an error, so callers that need the
// content check for emptiness or size.
Bytes ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The ASSERT returns from this helper only: a failed write is recorded, but the calling test goes
// on.
void WriteFile(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    // Flushing here brings out a write error while it can still be reported; the destructor would
    // swallow it.
    ASSERT_TRUE(out.flush()) << p;
}

// Reads n bytes, at most four, as a little-endian number by starting at the highest byte: 18 00
// gives 0, then 0x18, which is 24. The at() call throws if the file is too short.
std::uint32_t Le(const Bytes& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | b.at(at + i);
    return v;
}

// Dot files are included, so a temporary such as .id.bmp.12.0.tmp shows up in a comparison; the
// set makes the order of the directory listing irrelevant.
std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// A plain grey picture, lossy at quality 50. It is a well-formed WebP, so only its size can be the
// reason for a refusal.
Bytes EncodeWebP(int width, int height) {
    Bytes rgb(static_cast<std::size_t>(width) * height * 3, 0x80);
    std::uint8_t* out = nullptr;
    const std::size_t n = WebPEncodeRGB(rgb.data(), width, height, width * 3, 50, &out);
    // The encoder allocated the buffer, so the bytes are copied out before WebPFree releases it.
    Bytes webp(out, out + n);
    WebPFree(out);
    return webp;
}

// A lossless WebP header announcing the largest picture the format allows.
Bytes HugeHeader() {
    Bytes b = {'R', 'I', 'F', 'F', 0,   0, 0, 0, 'W', 'E', 'B',
               'P', 'V', 'P', '8', 'L', 0, 0, 0, 0,   0x2F};
    // Each dimension takes 14 bits and is stored less one, so 16383 stands for 16384 pixels; the
    // two together fill the low 28 bits.
    const std::uint32_t bits = 16383u | (16383u << 14);  // width - 1, height - 1
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    // The 21 bytes above and the 4 of the size make 25; zeros pad the file to 64, with no real
    // picture data behind the header.
    b.resize(64, 0);
    // Both lengths leave out what precedes their content: 64 - 8 = 56 for the RIFF size at offset
    // 4, and 64 - 20 = 44 for the chunk size at offset 16. They agree with the file's length, so
    // the announced dimensions are what stands out.
    const std::uint32_t riff = static_cast<std::uint32_t>(b.size() - 8);
    const std::uint32_t chunk = static_cast<std::uint32_t>(b.size() - 20);
    for (int i = 0; i < 4; ++i) {
        b[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
        b[16 + i] = static_cast<std::uint8_t>(chunk >> (8 * i));
    }
    return b;
}

int Decode(const fs::path& photo) {
    return GetBmp(photo.string().c_str(), WLT_MODE_BMP_FILE);
}

// A new folder of this test's own under the test temporary folder.
fs::path MakeTempFolder() {
#ifdef _WIN32
    // The process id keeps test programs running side by side apart, and the counter separates the
    // folders of one process.
    const std::string stem = "wlt" + std::to_string(::GetCurrentProcessId()) + "-";
    for (unsigned n = 0;; ++n) {
        const fs::path dir = fs::path(::testing::TempDir()) / (stem + std::to_string(n));
        // False means the folder already exists, so the next number is tried; other errors throw,
        // which keeps the loop from running on.
        if (fs::create_directory(dir))
            return dir;
    }
#else
    // mkdtemp replaces the six X in place, so the string must be writable and holds the real path
    // afterwards. An empty path reports failure to SetUp.
    std::string tmpl = (fs::path(::testing::TempDir()) / "wltXXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr)
        return {};
    return tmpl;
#endif
}

class GetBmpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = MakeTempFolder();
        ASSERT_FALSE(dir_.empty());
        portrait_ = ReadFile(WLT_PORTRAIT_FILE);
        // Catches a portrait file that is absent as well as one that is empty, since ReadFile
        // returns no bytes for both.
        ASSERT_FALSE(portrait_.empty());
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    Bytes portrait_;
};

// Checks the bitmap's header field by field, then its pixels twice: the mean error over the whole
// picture, and single points in flat areas, which would reveal a flipped picture or swapped colour
// channels.
TEST_F(GetBmpTest, PortraitDecodesToBitmapBesideInput) {
    ASSERT_LE(portrait_.size(), static_cast<std::size_t>(WLT_MAX_BYTES));
    WriteFile(dir_ / "id.wlt", portrait_);
    ASSERT_EQ(Decode(dir_ / "id.wlt"), WLT_OK);
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"id.wlt", "id.bmp"}));

    const Bytes bmp = ReadFile(dir_ / "id.bmp");
    const std::size_t stride = 308;  // 102 * 3 rounded up to four bytes
    // 54 is the 14-byte file header plus the 40-byte info header; the pixel rows follow directly,
    // each padded to the stride.
    ASSERT_EQ(bmp.size(), 54 + stride * kH);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le(bmp, 2, 4), bmp.size());
    EXPECT_EQ(Le(bmp, 10, 4), 54u);
    EXPECT_EQ(Le(bmp, 14, 4), 40u);
    EXPECT_EQ(Le(bmp, 18, 4), static_cast<std::uint32_t>(kW));
    EXPECT_EQ(Le(bmp, 22, 4), static_cast<std::uint32_t>(kH));  // bottom-up
    EXPECT_EQ(Le(bmp, 26, 2), 1u);
    EXPECT_EQ(Le(bmp, 28, 2), 24u);
    // Zero in the compression field means plain, uncompressed pixels.
    EXPECT_EQ(Le(bmp, 30, 4), 0u);

    // The decoded picture is the drawing, within what lossy coding changes.
    const Bytes drawn = wlt::DrawPortrait();
    auto pixel = [&](int x, int y) {
        // Rows are stored from the bottom up and pixels as blue, green, red. The picture's last
        // row therefore starts at offset 54, and its top row at 54 + (kH - 1) * 308.
        const std::size_t at = 54 + static_cast<std::size_t>(kH - 1 - y) * stride + x * 3;
        return wlt::Rgb{bmp[at + 2], bmp[at + 1], bmp[at]};
    };
    long error = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const wlt::Rgb p = pixel(x, y);
            // The drawing is laid out top row first, red, green, blue, without row padding, hence
            // the different index.
            for (int c = 0; c < 3; ++c)
                error += std::abs(p[c] - drawn[(y * kW + x) * 3 + c]);
        }
    }
    EXPECT_LT(error / (kW * kH * 3), 8) << "mean error per channel";

    struct Point {
        int x, y;
        wlt::Rgb colour;
    };
    // Background, skin, hair and both sides of the jacket: the points differ in height and side,
    // so a shifted or mirrored picture is likely to miss one.
    const Point points[] = {
        {3, 3, wlt::kPortraitBackground}, {98, 60, wlt::kPortraitBackground},
        {34, 66, wlt::kPortraitSkin},     {51, 28, wlt::kPortraitHair},
        {10, 122, wlt::kPortraitJacket},  {92, 122, wlt::kPortraitJacket},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(::testing::Message() << "pixel " << p.x << "," << p.y);
        const wlt::Rgb got = pixel(p.x, p.y);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], p.colour[c], 16) << "channel " << c;
    }
}

// The input has no folder part, so the bitmap must land in the current folder. Its name stays
// id.bmp although the input is photo.wlt.
TEST_F(GetBmpTest, RelativePathWritesIntoCurrentFolder) {
    WriteFile(dir_ / "photo.wlt", portrait_);
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    const int rc = GetBmp("photo.wlt", WLT_MODE_BMP_FILE);
    // The current folder belongs to the whole process, so it is put back before any check and
    // before TearDown deletes the folder.
    fs::current_path(before);
    EXPECT_EQ(rc, WLT_OK);
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"photo.wlt", "id.bmp"}));
}

TEST_F(GetBmpTest, SecondPhotoReplacesBitmap) {
    WriteFile(dir_ / "id.bmp", Bytes{'o', 'l', 'd'});
    WriteFile(dir_ / "id.wlt", portrait_);
    ASSERT_EQ(Decode(dir_ / "id.wlt"), WLT_OK);
    // The full size, with nothing left of the three old bytes, shows that the file was replaced
    // and not appended to.
    EXPECT_EQ(ReadFile(dir_ / "id.bmp").size(), 54u + 308u * kH);
}

// One row of the table below. The flag tells an absent file from an empty one, as both have no
// bytes.
struct BadInput {
    const char* name;
    Bytes bytes;  // written as the input file unless missing
    bool missing;
    int expected;
};

// Every row starts with a known id.bmp and must return its own error code, leave those bytes
// untouched and add no file to the folder.
TEST_F(GetBmpTest, HostileInputsFailAndLeaveBitmapAlone) {
    Bytes oversize = portrait_;
    // The content is the good portrait with zeros behind it, so the length is the reason for the
    // refusal.
    oversize.resize(WLT_MAX_BYTES + 1, 0);
    Bytes garbage(700);
    // A fixed pattern (0, 37, 74, ... wrapping at 256, so the eighth byte is 3) gives the same
    // garbage on every run.
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<std::uint8_t>(i * 37);

    // The transposed picture has the right number of pixels, so comparing the area alone would let
    // it through; width and height must each match.
    const BadInput cases[] = {
        {"missing file", {}, true, WLT_ERR_UNREADABLE},
        {"empty file", {}, false, WLT_ERR_LENGTH},
        {"one byte over the limit", oversize, false, WLT_ERR_LENGTH},
        {"garbage", garbage, false, WLT_ERR_MALFORMED},
        {"header only", Bytes(portrait_.begin(), portrait_.begin() + 20), false, WLT_ERR_MALFORMED},
        {"truncated to half", Bytes(portrait_.begin(), portrait_.begin() + portrait_.size() / 2),
         false, WLT_ERR_MALFORMED},
        {"huge announced size", HugeHeader(), false, WLT_ERR_DIMENSIONS},
        {"other size", EncodeWebP(51, 63), false, WLT_ERR_DIMENSIONS},
        {"transposed size", EncodeWebP(kH, kW), false, WLT_ERR_DIMENSIONS},
    };
    const Bytes old{'o', 'l', 'd'};
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous row's input; without this a row marked missing could find an old
        // file.
        fs::remove(dir_ / "id.wlt");
        WriteFile(dir_ / "id.bmp", old);
        if (!c.missing)
            WriteFile(dir_ / "id.wlt", c.bytes);

        EXPECT_EQ(Decode(dir_ / "id.wlt"), c.expected);
        EXPECT_EQ(ReadFile(dir_ / "id.bmp"), old);
        std::set<std::string> expected{"id.bmp"};
        if (!c.missing)
            expected.insert("id.wlt");
        EXPECT_EQ(Names(dir_), expected);
    }
}

TEST_F(GetBmpTest, BadArgumentsAndNonFilesAreRefused) {
    // A good input is in place, so the calls with modes 0 and 2 can only fail because of the mode.
    WriteFile(dir_ / "id.wlt", portrait_);
    const std::string path = (dir_ / "id.wlt").string();
    EXPECT_EQ(GetBmp(nullptr, WLT_MODE_BMP_FILE), WLT_ERR_ARGUMENT);
    EXPECT_EQ(GetBmp("", WLT_MODE_BMP_FILE), WLT_ERR_ARGUMENT);
    EXPECT_EQ(GetBmp(path.c_str(), 0), WLT_ERR_ARGUMENT);
    EXPECT_EQ(GetBmp(path.c_str(), 2), WLT_ERR_ARGUMENT);
    // A folder, and a device or FIFO that would block a plain read or never end.
    fs::create_directory(dir_ / "folder.wlt");
    EXPECT_EQ(Decode(dir_ / "folder.wlt"), WLT_ERR_UNREADABLE);
#ifdef _WIN32
    EXPECT_EQ(GetBmp("NUL", WLT_MODE_BMP_FILE), WLT_ERR_UNREADABLE);
#else
    ASSERT_EQ(::mkfifo((dir_ / "fifo.wlt").c_str(), 0600), 0);
    EXPECT_EQ(Decode(dir_ / "fifo.wlt"), WLT_ERR_UNREADABLE);
#endif
    // None of the refused calls may have produced a bitmap, even though a decodable photo lies in
    // the folder.
    EXPECT_FALSE(fs::exists(dir_ / "id.bmp"));
}

TEST_F(GetBmpTest, UnwritableBitmapLeavesNoTemporaryFile) {
    // A folder in the way of id.bmp fails the final rename, whoever runs the test.
    WriteFile(dir_ / "id.wlt", portrait_);
    fs::create_directory(dir_ / "id.bmp");
    // With an entry inside, the folder cannot be removed as an empty one would be, so the way
    // stays blocked.
    fs::create_directory(dir_ / "id.bmp" / "keep");
    EXPECT_EQ(Decode(dir_ / "id.wlt"), WLT_ERR_WRITE);
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"id.wlt", "id.bmp"}));
    EXPECT_TRUE(fs::is_directory(dir_ / "id.bmp" / "keep"));
}

#ifndef _WIN32
// The old bitmap is readable by all and the umask masks nothing, so 0600 can come neither from the
// replaced file nor from the environment.
TEST_F(GetBmpTest, BitmapIsTheOwnersOnlyWhateverTheUmask) {
    WriteFile(dir_ / "id.wlt", portrait_);
    WriteFile(dir_ / "id.bmp", Bytes{'o', 'l', 'd'});
    fs::permissions(dir_ / "id.bmp", fs::perms(0644));
    // The umask is process-wide; it is restored before the first ASSERT, which could leave the
    // test early.
    const mode_t saved = ::umask(0);
    const int rc = Decode(dir_ / "id.wlt");
    ::umask(saved);
    ASSERT_EQ(rc, WLT_OK);
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "id.bmp").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits together with set-user-id,
    // set-group-id and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}
#else
// The bitmap's access list is protected (nothing from the folder) with one entry: this user.
// Wine answers with an access list made from the Unix mode instead: checked on Windows only.
TEST_F(GetBmpTest, BitmapIsTheUsersOnly) {
    // Wine's ntdll.dll exports this function and the one in Windows does not, so finding it
    // identifies wine.
    if (::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr)
        GTEST_SKIP() << "wine does not report the access list a file was created with";
    WriteFile(dir_ / "id.wlt", portrait_);
    ASSERT_EQ(Decode(dir_ / "id.wlt"), WLT_OK);
    const std::string bmp = (dir_ / "id.bmp").string();
    // The first call has no buffer and is expected to fail; it only stores the needed size, which
    // the second call uses.
    DWORD size = 0;
    ::GetFileSecurityA(bmp.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<char> descriptor(size);
    ASSERT_TRUE(
        ::GetFileSecurityA(bmp.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor.data(), &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor.data(), &present, &dacl, &defaulted));
    // An absent or null list would grant everyone access, so it must be ruled out before the
    // entries are counted.
    ASSERT_TRUE(present && dacl != nullptr);
    ASSERT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, 0, &ace));
    // The entry holds the user's id inline from SidStart on, which is why EqualSid gets that
    // member's address.
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);

    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD userSize = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &userSize);
    std::vector<char> user(userSize);
    ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user.data(), userSize, &userSize));
    ::CloseHandle(token);
    EXPECT_TRUE(
        ::EqualSid(&allowed->SidStart, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));
}
#endif
// The id of a process that has ended, and of one that lives while this object does.
class OtherProcesses {
  public:
    OtherProcesses() {
#ifdef _WIN32
        // Copies of this program, held before they run; the first is ended at once.
        PROCESS_INFORMATION ended = StartHeld();
        ::TerminateProcess(ended.hProcess, 0);
        ::WaitForSingleObject(ended.hProcess, INFINITE);
        ::CloseHandle(ended.hProcess);
        dead = std::to_string(ended.dwProcessId);
        living_ = StartHeld();
        alive = std::to_string(living_.dwProcessId);
#else
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        // Waiting also reaps the child; until then its id would still count as an existing
        // process. If fork fails, dead stays empty and the test stops on it.
        if (child > 0 && ::waitpid(child, nullptr, 0) == child)
            dead = std::to_string(child);
        // The parent outlives this object in a normal run. The id is 0 when the parent sits in
        // another process namespace, which the test rules out.
        alive = std::to_string(::getppid());
#endif
    }
#ifdef _WIN32
    ~OtherProcesses() {
        // The handle is null when the process could not be started. Otherwise the suspended copy
        // has to be ended here, as nothing resumes it.
        if (living_.hProcess != nullptr) {
            ::TerminateProcess(living_.hProcess, 0);
            ::CloseHandle(living_.hProcess);
        }
    }
#endif
    // A copy would end the same process and close the same handle twice.
    OtherProcesses(const OtherProcesses&) = delete;
    OtherProcesses& operator=(const OtherProcesses&) = delete;

    std::string dead, alive;

  private:
#ifdef _WIN32
    // Returns a process whose first thread has not run; the caller owns the process handle. On
    // failure all members are zero, so the id becomes "0", which the test rejects.
    static PROCESS_INFORMATION StartHeld() {
        char self[MAX_PATH] = {};
        ::GetModuleFileNameA(nullptr, self, MAX_PATH);
        // Quoted because the path may hold spaces. The argument would make a copy that did run
        // list its tests instead of running them.
        std::string command = std::string("\"") + self + "\" --gtest_list_tests";
        STARTUPINFOA start{};
        start.cb = sizeof start;
        PROCESS_INFORMATION info{};
        if (::CreateProcessA(self, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                             nullptr, nullptr, &start, &info)) {
            ::CloseHandle(info.hThread);
        }
        return info;
    }
    PROCESS_INFORMATION living_{};
#endif
};

// A GetBmp killed between creating its temporary file and the rename leaves the file behind;
// the next call in that folder removes it, and nothing else.
TEST_F(GetBmpTest, TemporariesOfKilledCallsAreRemovedAndNothingElse) {
    const OtherProcesses others;
    ASSERT_FALSE(others.dead.empty() || others.dead == "0");
    ASSERT_NE(others.alive, "0");
    const std::string& dead = others.dead;
    const std::string& alive = others.alive;

    WriteFile(dir_ / "id.wlt", portrait_);
    // The names follow .id.bmp.PID.NUMBER.tmp. One is stale through its dead writer, the other
    // through its age alone.
    const std::set<std::string> stale = {
        ".id.bmp." + dead + ".0.tmp",   // its writer is gone
        ".id.bmp." + alive + ".9.tmp",  // its writer lives, but no call takes an hour
    };
    const std::set<std::string> kept = {
        ".id.bmp." + alive + ".3.tmp",  // a call of a live process, maybe running now
        ".id.bmp." + dead + ".x.tmp",   // not our name pattern
        ".id.bmp." + dead + ".0.tmp.keep", ".photo.bmp." + dead + ".0.tmp",
        "id.bmp." + dead + ".0.tmp",
    };
    for (const auto& name : stale)
        WriteFile(dir_ / name, Bytes{1});
    for (const auto& name : kept)
        WriteFile(dir_ / name, Bytes{1});
    // Only this file is dated back; the .3.tmp file with the same process id stays fresh and must
    // survive.
    fs::last_write_time(dir_ / (".id.bmp." + alive + ".9.tmp"),
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    std::set<std::string> expected = kept;
    expected.insert({"id.wlt", "id.bmp"});
#ifndef _WIN32
    // A link of our pattern was not made by us: the link stays, and so does its target.
    fs::create_symlink(dir_ / "id.wlt", dir_ / (".id.bmp." + dead + ".1.tmp"));
    expected.insert(".id.bmp." + dead + ".1.tmp");
#endif

    ASSERT_EQ(Decode(dir_ / "id.wlt"), WLT_OK);
    EXPECT_EQ(Names(dir_), expected);
    // The link points at the input, so unchanged bytes show that the clean-up did not reach
    // through it.
    EXPECT_EQ(ReadFile(dir_ / "id.wlt"), portrait_);
}

}  // namespace

/*
 * Exercises UpdateFile on real files and folders: reading and checking them, finding one by name,
 * and loading one through MainComponent. A shared fixture gives each test a directory and removes
 * it afterwards, along with what was placed beside the executable; two parameterized suites
 * inherit it and draw their cases from tables. Valid input comes from UpdateFileBuilder, whose own
 * sizes, offsets and checksums serve as expected values. Where the system cannot set up a case,
 * the test is skipped with a reason. The working directory belongs to the whole process, so the
 * test that changes it restores it before checking results.
 */
#include <gtest/gtest.h>

#include "MainComponent/MainComponent.h"
#include "UpdateFile/UpdateFile.h"
#include "EmulatedHid.h"
#include "SpecialFiles.h"
#include "TemporaryDirectory.h"
#include "UpdateFileBuilder.h"

namespace
{
// The test program's own directory, taken once through JUCE (argv[0] against
// the working directory at start), before any test changes directory.
juce::File testExecutableDirectory()
{
    static const auto directory =
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
    return directory;
}

// A name of our own, so that test programs running beside each other do not
// see each other's files.
juce::String uniqueName(const char* what)
{
    // One random part per process and a counter that rises with each call, so two calls with the
    // same `what` still differ: the first ends in "_1_beside.upd", the next in "_2_cwd.upd".
    static const auto run = juce::Uuid().toString().substring(0, 12);
    static int counter = 0;
    return juce::String("tests_updatefile_") + run + "_" + juce::String(++counter) + "_" + what;
}

class UpdateFileOnDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        directory = TemporaryDirectory::create("tests_updatefile");
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // directory.
        ASSERT_TRUE(directory.isDirectory());
    }

    void TearDown() override
    {
        // Runs even when a test stopped at a failed ASSERT. The recursive delete is needed because
        // the list may hold folders as well as files.
        for (const auto& file : besideExecutable)
            file.deleteRecursively();
        directory.deleteRecursively();
    }

    // Shortens the call for tests that need no segment table, which is dropped here. `version` may
    // be null when the caller has no use for it.
    int check(const FilePath& file, int* version = nullptr)
    {
        UpdateFile::Segments segments;
        return UpdateFile::check(file, UpdateFile::MODEL_ID, version, segments);
    }

    juce::File placeBesideExecutable(const char* what, const UpdateFileBuilder& builder)
    {
        const auto file = testExecutableDirectory().getChildFile(uniqueName(what));
        // Registered before it is written, so that a partly written file is also removed in
        // TearDown.
        besideExecutable.push_back(file);
        EXPECT_TRUE(builder.writeTo(file));
        return file;
    }

    juce::File sparseFile(const char* name, juce::int64 length)
    {
        const auto file = directory.getChildFile(name);
        // EXPECT, since ASSERT returns without a value and cannot be used in a function that
        // returns a File. A failure is recorded and the caller carries on.
        EXPECT_TRUE(SpecialFiles::makeSparse(file, length)) << length;
        return file;
    }

    juce::File directory;
    std::vector<juce::File> besideExecutable;
};

TEST_F(UpdateFileOnDisk, ValidFileGivesThePayloadSizeAndVersion)
{
    // Three bytes after the sample's contents must not make the file invalid, and the size
    // returned must still be the builder's payload size.
    const auto builder = UpdateFileBuilder::sample().trailingBytes({ 1, 2, 3 });
    const auto file = directory.getChildFile("KVQ-T5_UP.upd");
    ASSERT_TRUE(builder.writeTo(file));

    int version = 0;
    UpdateFile::Segments segments;
    EXPECT_EQ(UpdateFile::check(file, UpdateFile::MODEL_ID, &version, segments), (int) builder.payloadSize());
    EXPECT_EQ(version, 105);
    EXPECT_EQ(segments.size[7], builder.data(7).size());
    EXPECT_EQ(segments.crc[7], builder.correctCrc(7));
}

TEST_F(UpdateFileOnDisk, SegmentDataOffsetsPointAtTheData)
{
    const auto builder = UpdateFileBuilder::sample();
    const auto bytes = builder.build();
    UpdateFile::Segments segments;
    // ASSERT, because the offsets below are worked out from the sizes this call fills in. It also
    // covers a null version pointer.
    ASSERT_GT(UpdateFile::checkBytes(bytes.data(), bytes.size(), UpdateFile::MODEL_ID, nullptr, segments), 0);

    // The first segment's data starts at byte 72; later offsets follow from the sizes before them.
    // An index outside the table, here -1 and 8, gives -1.
    EXPECT_EQ(UpdateFile::segmentDataOffset(segments.size, 0), 72);
    for (int k = 0; k < UpdateFile::SEGMENT_COUNT; ++k)
        EXPECT_EQ(UpdateFile::segmentDataOffset(segments.size, k), (juce::int64) builder.dataOffset(k)) << k;
    EXPECT_EQ(UpdateFile::segmentDataOffset(segments.size, -1), -1);
    EXPECT_EQ(UpdateFile::segmentDataOffset(segments.size, 8), -1);
}

// Names that lead to no readable regular file: each one its own case, as
// some of them cannot be made on every platform.
struct NotAFileCase
{
    const char* name;
    // Makes the thing in the directory and gives its name; an empty File
    // with `whyNot` set where it cannot be made here.
    std::function<juce::File(const juce::File& directory, std::string& whyNot)> make;
};

// GoogleTest finds this by argument type and prints the case name in failures, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.name; }

class NotAFile : public UpdateFileOnDisk, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFile, IsInvalid)
{
    std::string whyNot;
    const auto file = GetParam().make(directory, whyNot);
    // Must come before the check: a case that could not be made returns an empty File, which is
    // refused just like "NoName", so the test would pass without having tried anything.
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;

    // Starts at 0 so that the -1 expected below shows that check() wrote it.
    int version = 0;
    EXPECT_EQ(check(file, &version), 0) << file.getFullPathName();
    EXPECT_EQ(version, -1) << file.getFullPathName();
}

// Made through SpecialFiles by `make`, at a name of its own.
NotAFileCase special(const char* name, bool (*make)(const juce::File&, std::string&))
{
    // Captures two plain pointers by value, so the lambda can outlive this call; `name` must be a
    // string literal or last as long.
    return { name, [name, make](const juce::File& directory, std::string& whyNot) {
                const auto file = directory.getChildFile(juce::String(name) + ".upd");
                return make(file, whyNot) ? file : juce::File();
            } };
}

// The last argument turns the case name into part of the test name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    UpdateFileOnDisk, NotAFile,
    ::testing::Values(
        NotAFileCase { "NoName", [](const juce::File&, std::string&) { return juce::File(); } },
        NotAFileCase { "Missing", [](const juce::File& directory, std::string&) { return directory.getChildFile("missing.upd"); } },
        NotAFileCase { "Folder",
                       [](const juce::File& directory, std::string&) {
                           const auto folder = directory.getChildFile("folder.upd");
                           EXPECT_TRUE(folder.createDirectory());
                           return folder;
                       } },
        NotAFileCase { "Empty",
                       [](const juce::File& directory, std::string&) {
                           const auto empty = directory.getChildFile("empty.upd");
                           EXPECT_TRUE(empty.create());
                           return empty;
                       } },
        special("DanglingLink", SpecialFiles::makeDanglingLink),
        // A pipe would block a plain open until a writer comes.
        special("Pipe", SpecialFiles::makePipe),
        // A socket cannot be opened, not even by root.
        special("Socket", SpecialFiles::makeSocket),
        NotAFileCase { "Device", SpecialFiles::deviceIn }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateFileOnDisk, FileWithoutReadPermissionIsInvalid)
{
    const auto file = directory.getChildFile("locked.upd");
    ASSERT_TRUE(UpdateFileBuilder::sample().writeTo(file));
    std::string whyNot;
    if (!SpecialFiles::makeUnreadable(file, whyNot))
        GTEST_SKIP() << whyNot;
    EXPECT_EQ(check(file), 0);
}

TEST_F(UpdateFileOnDisk, FileTooLargeToDescribeIsRefusedUnread)
{
    using SpecialFiles::bytesReadByProcess;
    if (! bytesReadByProcess())
        GTEST_SKIP() << "the system does not count the bytes this process reads";

    // Sparse files: they cost no disk, but reading them would cost time and memory.
    for (const juce::int64 length : { UpdateFile::MAX_FILE_SIZE + 1, (juce::int64) 4 << 30 })
    {
        // One length is a single byte over the limit. The other is 4294967296, whose low 32 bits
        // are all zero, so a size cut to 32 bits would look like an empty file.
        const auto file = sparseFile("huge.upd", length);
        const auto start = *bytesReadByProcess();
        int version = 0;
        juce::MemoryBlock bytes;
        EXPECT_EQ(check(file, &version), 0) << length;
        EXPECT_EQ(version, -1);
        EXPECT_FALSE(UpdateFile::readFile(file, bytes));
        EXPECT_EQ(bytes.getSize(), 0u);
        // The counter covers the whole process, so up to 1 MiB of other reading is tolerated;
        // reading the 4 GiB file would exceed that 4096 times over.
        EXPECT_LT(*bytesReadByProcess() - start, 1 << 20) << length;
    }

    // The counter does see a read: a file of the largest valid length is read whole.
    const auto file = sparseFile("largest.upd", UpdateFile::MAX_FILE_SIZE);
    const auto start = *bytesReadByProcess();
    juce::MemoryBlock bytes;
    EXPECT_TRUE(UpdateFile::readFile(file, bytes));
    EXPECT_EQ((juce::int64) bytes.getSize(), UpdateFile::MAX_FILE_SIZE);
    EXPECT_GE(*bytesReadByProcess() - start, UpdateFile::MAX_FILE_SIZE);
}

TEST_F(UpdateFileOnDisk, LocateLooksBesideTheExecutableOnly)
{
    const auto besideUs = placeBesideExecutable("beside.upd", UpdateFileBuilder::sample());
    const auto inWorkingDirectory = uniqueName("cwd.upd");
    ASSERT_TRUE(UpdateFileBuilder::sample().writeTo(directory.getChildFile(inWorkingDirectory)));

    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(directory.setAsCurrentWorkingDirectory());
    // No assertion stands between the change of directory and its restoration, as an early return
    // would leave later tests in a directory that TearDown deletes.
    const auto found = UpdateFile::locate(besideUs.getFileName());
    const auto notFound = UpdateFile::locate(inWorkingDirectory);
    previous.setAsCurrentWorkingDirectory();

    EXPECT_EQ(found, besideUs);
    EXPECT_GT(check(found), 0);
    // A missing file still yields a path beside the executable; it is check() that then refuses
    // it. A name that climbs out with "../" gives an empty File, even though it ends in a real
    // file's name.
    EXPECT_EQ(notFound.toFile().getParentDirectory(), testExecutableDirectory());
    EXPECT_EQ(check(notFound), 0);
    EXPECT_EQ(UpdateFile::locate("../" + besideUs.getFileName()), juce::File());
}

TEST_F(UpdateFileOnDisk, DirectoryBesideTheExecutableIsInvalid)
{
    const auto folder = testExecutableDirectory().getChildFile(uniqueName("folder.upd"));
    besideExecutable.push_back(folder);
    ASSERT_TRUE(folder.createDirectory());
    EXPECT_EQ(check(UpdateFile::locate(folder.getFileName())), 0);
}

// The component keeps a file only with both a size and a version above 0.
struct CallerCase
{
    const char* name;
    std::function<UpdateFileBuilder()> make; // null: no file
    int deviceType;
    int version;
};

void PrintTo(const CallerCase& c, std::ostream* os) { *os << c.name; }

class MainComponentUpdateFile : public UpdateFileOnDisk, public ::testing::WithParamInterface<CallerCase> {};

TEST_P(MainComponentUpdateFile, KeepsOnlyAValidFile)
{
    const auto& c = GetParam();
    // Used for its unique name, at which a folder is made instead of a file.
    juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    std::optional<UpdateFileBuilder> builder;
    if (c.make)
    {
        // Kept beyond this block because the expected total size is read from it at the end.
        builder = c.make();
        ASSERT_TRUE(builder->writeTo(folder.getFile().getChildFile(UpdateFile::UPDATE_FILE_NAME)));
    }

    // No controller: the component looks among emulated devices, not the machine's.
    EmulatedHid hid;
    // Declared before the component so that it is in place during construction and, as locals are
    // destroyed in reverse, until the component is gone.
    HidAccess::ScopedInstall useEmulatedDevices(hid);
    MainComponent::Settings settings;
    settings.updateFileDirectory = folder.getFile();
    MainComponent component(settings);

    EXPECT_EQ(component.getDeviceType(), c.deviceType);
    EXPECT_EQ(component.getUpdateVersion(), c.version);
    // The builder is read just for device type 1, which the table gives only to "Valid"; in
    // "Missing" the optional is empty and must not be dereferenced.
    EXPECT_EQ(component.getTotalSize(), c.deviceType == 1 ? (int) builder->payloadSize() : 0);
    // TemporaryFile's own cleanup cannot remove a folder that still holds a file.
    folder.getFile().deleteRecursively();
}

// Rejected cases expect version -1, not the file's own: "VersionZero" reports -1 rather than 0,
// and "BadCrc" does not keep the sample's 105.
INSTANTIATE_TEST_SUITE_P(UpdateFile, MainComponentUpdateFile,
                         ::testing::Values(CallerCase { "Valid", [] { return UpdateFileBuilder::sample(); }, 1, 105 },
                                           CallerCase { "VersionZero", [] { return UpdateFileBuilder::sample().version(0); }, 0, -1 },
                                           CallerCase { "NoData", [] { return UpdateFileBuilder(); }, 0, -1 },
                                           CallerCase { "BadCrc", [] { return UpdateFileBuilder::sample().flipDataByte(0, 5); }, 0, -1 },
                                           CallerCase { "Missing", nullptr, 0, -1 }),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

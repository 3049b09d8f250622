// The status record: precedence, identifier abbreviation, short records and merging.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "source/platform/reportingSites.h"
#include "source/platform/tStatusBlock.h"

using nPlatform::kStatusBlockFullSize;
using nPlatform::makeFreshStatus;
using nPlatform::mergeStatus;
using nPlatform::setStatus;
using nPlatform::tStatusBlock;

namespace {

// Real places of report, as the module records them.
constexpr const nPlatform::sReportingSite& kListSite = nPlatform::nSite::kNoListItem;
constexpr const nPlatform::sReportingSite& kLockSite = nPlatform::nSite::kLockNoMemory;

// A record every byte of which is `fill`, so a test sees any byte an operation touches.
tStatusBlock filledStatus(unsigned char fill, std::uint32_t structSize, std::int32_t code)
{
    // The fill comes first because it covers the two fields set after it. The object is always a
    // whole tStatusBlock, whatever structSize claims, so bytes beyond a short claimed size can
    // still be inspected.
    tStatusBlock status;
    std::memset(&status, fill, sizeof status);
    status.structSize = structSize;
    status.code = code;
    return status;
}

bool sameBytes(const tStatusBlock& a, const tStatusBlock& b)
{
    // Every byte, padding too: the records are filled byte by byte before a test.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison,cert-exp42-c,cert-flp37-c)
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Letters repeat with a period of 26, so text cut or joined at a neighbouring position differs
// from the expected one: index 51 is 'Z' and index 52 is 'A' again.
std::string numbered(std::size_t length)
{
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += static_cast<char>('A' + i % 26);
    }
    return text;
}

// A zero first extension word means an empty list, so the words after it need no check.
TEST(StatusRecord, FreshRecordIsFullSizeAndEmpty)
{
    const tStatusBlock status = makeFreshStatus();
    EXPECT_EQ(status.structSize, kStatusBlockFullSize);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(status.component[0], '\0');
    EXPECT_EQ(status.file[0], '\0');
    EXPECT_EQ(status.line, 0u);
    EXPECT_EQ(status.extension[0], 0u);
}

TEST(StatusRecord, SetStatusStoresThePlaceOfReportAndEmptiesExtensions)
{
    // The non-zero fill proves that zeros found later were written by setStatus; a fresh record
    // could have held them already. The code is 0 so that the new status is accepted.
    tStatusBlock status = filledStatus(0xAB, kStatusBlockFullSize, 0);
    ASSERT_TRUE(setStatus(status, kStatusInvalidParameter, "vopxilur", kListSite.file, kListSite.line));
    EXPECT_EQ(status.code, kStatusInvalidParameter);
    EXPECT_STREQ(status.component, "vopxilur");
    EXPECT_STREQ(status.file, kListSite.file);
    EXPECT_EQ(status.line, kListSite.line);
    EXPECT_EQ(status.extension[0], 0u);
    // Bytes after each terminator are zeroed.
    for (std::size_t i = std::strlen("vopxilur"); i < sizeof status.component; ++i) {
        // The loop starts at the terminator itself, index 8 for "vopxilur", and runs to the end of
        // the field, so nothing of the 0xAB fill may remain.
        EXPECT_EQ(status.component[i], '\0') << i;
    }
    for (std::size_t i = std::strlen(kListSite.file); i < sizeof status.file; ++i) {
        EXPECT_EQ(status.file[i], '\0') << i;
    }
}

// One step of the rule: whether incoming replaces current. Zero is success, a positive code a
// warning and a negative one an error.
struct sPrecedenceCase {
    std::int32_t current;
    std::int32_t incoming;
    bool recorded;
};

class StatusPrecedence : public ::testing::TestWithParam<sPrecedenceCase> {};

TEST_P(StatusPrecedence, FollowsTheRule)
{
    const sPrecedenceCase c = GetParam();
    tStatusBlock status = makeFreshStatus();
    // The seeding call gives the record a place to lose, so a refused report that still overwrote
    // the file or line would be caught.
    setStatus(status, c.current, "first", "first/file", 1);
    status.code = c.current;  // also for current 0, which setStatus refuses to record
    const tStatusBlock before = status;

    EXPECT_EQ(setStatus(status, c.incoming, "second", "second/file", 2), c.recorded);
    if (c.recorded) {
        EXPECT_EQ(status.code, c.incoming);
        EXPECT_STREQ(status.file, "second/file");
        EXPECT_EQ(status.line, 2u);
    } else {
        // A refusal must leave the whole record alone, not only its code.
        EXPECT_TRUE(sameBytes(status, before));
    }
}

// From 0 any non-zero code is recorded; from a warning only an error is, so neither the same
// warning nor the other positive code 1 gets in; from an error nothing is, not even another error.
// The first report of the highest severity therefore stands.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusPrecedence,
    ::testing::Values(sPrecedenceCase{0, 0, false}, sPrecedenceCase{0, kStatusPending, true},
                      sPrecedenceCase{0, kStatusMemoryFull, true}, sPrecedenceCase{kStatusPending, 0, false},
                      sPrecedenceCase{kStatusPending, kStatusPending, false}, sPrecedenceCase{kStatusPending, 1, false},
                      sPrecedenceCase{kStatusPending, kStatusBusy, true}, sPrecedenceCase{kStatusMemoryFull, 0, false},
                      sPrecedenceCase{kStatusMemoryFull, kStatusPending, false},
                      sPrecedenceCase{kStatusMemoryFull, kStatusInvalidParameter, false},
                      sPrecedenceCase{kStatusMemoryFull, kStatusMemoryFull, false}));

TEST(StatusRecord, WarningGivesWayToAnErrorWithItsPlace)
{
    tStatusBlock status = makeFreshStatus();
    EXPECT_TRUE(setStatus(status, kStatusPending, "vopxilur", "warn/file", 10));
    EXPECT_FALSE(setStatus(status, kStatusPending, "vopxilur", "other/file", 11));
    EXPECT_STREQ(status.file, "warn/file");
    EXPECT_TRUE(setStatus(status, kStatusBusy, "err", "error/file", 12));
    EXPECT_EQ(status.code, kStatusBusy);
    EXPECT_STREQ(status.component, "err");
    EXPECT_STREQ(status.file, "error/file");
    EXPECT_EQ(status.line, 12u);
}

TEST(StatusRecord, ShortRecordReceivesTheCodeAlone)
{
    // A structSize of 100 is below the full size, so the caller may own no memory for the later
    // fields. setStatus still returns true, since the code was recorded.
    tStatusBlock status = filledStatus(0x5A, 100, 0);
    const tStatusBlock before = status;
    EXPECT_TRUE(setStatus(status, kStatusMemoryFull, "vopxilur", kListSite.file, kListSite.line));
    EXPECT_EQ(status.code, kStatusMemoryFull);
    // Built from the copy taken before the call, so the comparison fails if any byte but those of
    // the code changed.
    tStatusBlock expected = before;
    expected.code = kStatusMemoryFull;
    EXPECT_TRUE(sameBytes(status, expected));
}

class StatusFileIdentifier : public ::testing::TestWithParam<std::size_t> {};

TEST_P(StatusFileIdentifier, IsStoredWholeOrAbbreviatedInTheMiddle)
{
    const std::size_t length = GetParam();
    const std::string file = numbered(length);
    tStatusBlock status = makeFreshStatus();
    setStatus(status, kStatusBusy, "vopxilur", file.c_str(), 1);
    // An identifier over 100 characters keeps 49 from each end around two dots, 49 + 2 + 49 = 100.
    // For 101 the tail starts at index 52, so three characters give way to the two dots.
    const std::string expected = length <= 100 ? file : file.substr(0, 49) + ".." + file.substr(length - 49);
    EXPECT_EQ(std::string(status.file), expected);
    EXPECT_LE(std::strlen(status.file), 100u);
    // Index 100 is the last place a terminator may stand for the longest stored identifier.
    EXPECT_EQ(status.file[100], '\0');
}

// 99 and 100 are stored whole and 101 is the first length abbreviated; 0 checks that an empty
// identifier stays empty.
INSTANTIATE_TEST_SUITE_P(Lengths, StatusFileIdentifier, ::testing::Values(0, 1, 99, 100, 101, 102, 120, 400));

TEST(StatusRecord, AbbreviationKeepsTheDocumentedCharacters)
{
    // Characters are numbered from 1: 101 keeps 1..49 and 53..101; 120 keeps 1..49 and 72..120.
    const std::string file101 = numbered(101);
    const std::string file120 = numbered(120);
    tStatusBlock status = makeFreshStatus();
    setStatus(status, kStatusBusy, "vopxilur", file101.c_str(), 1);
    // Here the offsets are written as numbers, so a mistake in the formula of the test above could
    // not hide. Index 52 is character 53, and 49 characters from there reach 101.
    EXPECT_EQ(std::string(status.file), file101.substr(0, 49) + ".." + file101.substr(52, 49));
    status = makeFreshStatus();
    setStatus(status, kStatusBusy, "vopxilur", file120.c_str(), 1);
    EXPECT_EQ(std::string(status.file), file120.substr(0, 49) + ".." + file120.substr(71, 49));
}

// Unlike the file identifier, a long component is cut at its end, without dots: twelve letters
// leave the first nine. Exactly nine fit unchanged.
TEST(StatusRecord, ComponentKeepsNineCharacters)
{
    tStatusBlock status = makeFreshStatus();
    setStatus(status, kStatusBusy, "abcdefghijkl", "f", 1);
    EXPECT_STREQ(status.component, "abcdefghi");
    status = makeFreshStatus();
    setStatus(status, kStatusBusy, "abcdefghi", "f", 1);
    EXPECT_STREQ(status.component, "abcdefghi");
}

// Merges that leave every byte of the destination as it was, but the code where the
// destination takes the source's.
struct sByteExactMerge {
    const char* name;
    // Both records come from functions, so each test builds fresh ones. The lambdas capture
    // nothing, which lets them convert to plain function pointers.
    tStatusBlock (*source)();
    tStatusBlock (*destination)();
    // True when the merge is expected to copy the source's code; every other byte must stay in
    // either case.
    bool takesTheCode;
};

const sByteExactMerge kByteExactMerges[] = {
    {"SuccessfulSourceChangesNothing",
     []() {
         tStatusBlock source = makeFreshStatus();
         // The extension words are set although the code is 0: success stops the merge before
         // extensions are considered.
         source.extension[0] = 7;
         source.extension[1] = 8;
         return source;
     },
     []() { return filledStatus(0x11, kStatusBlockFullSize, 0); }, false},
    {"ShortDestinationReceivesTheCodeAlone",
     []() {
         tStatusBlock source = makeFreshStatus();
         setStatus(source, kStatusBusy, "vopxilur", "f", 3);
         // The source offers a place and an extension word as well, so the case shows that a
         // destination claiming 16 bytes gets neither.
         source.extension[0] = 9;
         return source;
     },
     []() { return filledStatus(0x66, 16, 0); }, true},
    {"DestinationHoldingAnErrorIsUnchanged",
     []() {
         // Both records hold errors, and the one already in the destination wins. Place and
         // extension differ too, so a partial merge would be seen.
         tStatusBlock source = makeFreshStatus();
         setStatus(source, kStatusMemoryFull, "vopxilur", kLockSite.file, kLockSite.line);
         source.extension[0] = 5;
         return source;
     },
     []() {
         tStatusBlock destination = makeFreshStatus();
         setStatus(destination, kStatusInvalidParameter, "vopxilur", kListSite.file, kListSite.line);
         return destination;
     },
     false},
};

class ByteExactMerge : public ::testing::TestWithParam<sByteExactMerge> {};

TEST_P(ByteExactMerge, TouchesNoOtherByte)
{
    const tStatusBlock source = GetParam().source();
    tStatusBlock destination = GetParam().destination();
    // Copied before the merge, which changes destination in place.
    tStatusBlock expected = destination;
    if (GetParam().takesTheCode) {
        expected.code = source.code;
    }
    mergeStatus(destination, source);
    EXPECT_TRUE(sameBytes(destination, expected));
}

INSTANTIATE_TEST_SUITE_P(StatusMerge, ByteExactMerge, ::testing::ValuesIn(kByteExactMerges),
                         [](const ::testing::TestParamInfo<sByteExactMerge>& param) { return param.param.name; });

// The extension list ends at its first zero word. Words 0 and 1 and the zero itself are copied;
// 0x4444 lies behind the end and must not arrive.
TEST(StatusMerge, FullSourceCarriesPlaceAndExtensionsUpToTheFirstZeroWord)
{
    tStatusBlock source = makeFreshStatus();
    setStatus(source, kStatusMemoryFull, "vopxilur", kLockSite.file, kLockSite.line);
    source.extension[0] = 0x1111;
    source.extension[1] = 0x2222;
    source.extension[2] = 0;
    source.extension[3] = 0x4444;
    tStatusBlock destination = filledStatus(0x77, kStatusBlockFullSize, 0);
    mergeStatus(destination, source);
    EXPECT_EQ(destination.code, kStatusMemoryFull);
    EXPECT_STREQ(destination.component, "vopxilur");
    EXPECT_STREQ(destination.file, kLockSite.file);
    EXPECT_EQ(destination.line, kLockSite.line);
    EXPECT_EQ(destination.extension[0], 0x1111u);
    EXPECT_EQ(destination.extension[1], 0x2222u);
    EXPECT_EQ(destination.extension[2], 0u);
    // The fill pattern as a 64-bit word, made with the same memset: the destination's fourth word
    // must still hold it.
    std::uint64_t untouched = 0;
    std::memset(&untouched, 0x77, sizeof untouched);
    EXPECT_EQ(destination.extension[3], untouched);
}

// With no zero word to end the list, the copy has to stop by count after the tenth word.
TEST(StatusMerge, TenNonZeroExtensionWordsAreCopiedWhole)
{
    tStatusBlock source = makeFreshStatus();
    setStatus(source, kStatusBusy, "vopxilur", "f", 3);
    for (std::size_t i = 0; i < 10; ++i) {
        source.extension[i] = i + 1;
    }
    tStatusBlock destination = makeFreshStatus();
    mergeStatus(destination, source);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(destination.extension[i], i + 1);
    }
}

TEST(StatusMerge, ShortSourceGivesItsCodeWithAnEmptyPlace)
{
    // Only the code of a source claiming 100 bytes may be used. Its other bytes are 0x33, and the
    // destination's are 0x44, so the empty place shows that neither was kept.
    tStatusBlock source = filledStatus(0x33, 100, kStatusTimeout);
    tStatusBlock destination = filledStatus(0x44, kStatusBlockFullSize, 0);
    mergeStatus(destination, source);
    EXPECT_EQ(destination.code, kStatusTimeout);
    EXPECT_STREQ(destination.component, "");
    EXPECT_STREQ(destination.file, "");
    EXPECT_EQ(destination.line, 0u);
    EXPECT_EQ(destination.extension[0], 0u);
}

TEST(StatusMerge, SourceWithoutFileTerminatorIsReadWithinItsField)
{
    // The fill leaves no terminator in the file field, so a plain string read would run on into
    // the fields behind it. The component gets its terminator by hand, and the zero extension word
    // keeps the filled words out of the merge.
    tStatusBlock source = filledStatus('x', kStatusBlockFullSize, kStatusBusy);
    source.component[9] = '\0';
    source.extension[0] = 0;
    tStatusBlock destination = makeFreshStatus();
    mergeStatus(destination, source);
    EXPECT_EQ(destination.code, kStatusBusy);
    // Exactly 100 characters and no dots: the read stopped within the field, so the text never
    // counted as too long.
    EXPECT_EQ(std::string(destination.file), std::string(100, 'x'));
}

}  // namespace

// A 64-bit PE image file as read from disk, without loading it: its headers, sections, import and
// export tables, debug directory with the CodeView record, certificate table and version
// resource. Standard C++ only (no Windows headers), so that the same reader serves the Windows
// tests and vopxi-peinfo, which the build runs on the build machine. A table that runs past the
// file, or points outside every section, fails the whole read with a message saying which.
#ifndef VOPXILUR_TOOLKIT_PEIMAGE_PEIMAGE_H
#define VOPXILUR_TOOLKIT_PEIMAGE_PEIMAGE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace nPeImage {

struct sSection {
    std::string name;
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;
    std::uint32_t rawOffset = 0;
    std::uint32_t rawSize = 0;
};

struct sExport {
    std::uint32_t ordinal = 0;
    std::string name;  // empty: exported by ordinal only
    std::uint32_t rva = 0;
};

struct sImport {
    std::string dll;        // as the image spells it
    std::string function;   // empty when imported by ordinal
    std::uint16_t ordinal;  // when imported by ordinal
};

// The CodeView record ("RSDS") that names the image's PDB.
struct sCodeView {
    std::uint8_t guid[16] = {};  // as stored: its first three fields little-endian
    std::uint32_t age = 0;
    std::string pdbName;
};

struct sVersionResource {
    std::uint16_t fileVersion[4] = {};
    std::uint16_t productVersion[4] = {};
    std::vector<std::uint32_t> translations;  // each language in its low word, code page in its high
    // The string table of the first translation (or the first table): name and value, in order.
    std::vector<std::pair<std::string, std::string>> strings;
};

struct sPeImage {
    std::size_t fileSize = 0;
    std::uint16_t machine = 0;
    std::uint32_t timeDateStamp = 0;
    std::uint16_t characteristics = 0;
    std::uint64_t imageBase = 0;
    std::uint32_t entryPoint = 0;
    std::uint16_t imageVersion[2] = {};
    std::uint32_t sizeOfImage = 0;
    std::uint32_t checkSum = 0;
    std::uint16_t subsystem = 0;
    std::uint16_t dllCharacteristics = 0;
    std::vector<sSection> sections;
    std::vector<sExport> exports;
    std::vector<sImport> imports;
    std::vector<std::string> importedDlls;  // in the order of the import directory
    std::vector<std::string> delayImportedDlls;
    std::vector<std::uint32_t> debugTypes;  // each debug directory entry's type, in order
    std::optional<sCodeView> codeView;
    std::uint32_t certificateOffset = 0;  // a file offset, as the certificate table's entry gives
    std::uint32_t certificateSize = 0;
    std::optional<sVersionResource> version;
};

inline constexpr std::uint32_t kDebugTypeCodeView = 2;
inline constexpr std::uint32_t kDebugTypeRepro = 16;

inline std::vector<char> fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Reads the file's little-endian fields, remembering the first read that ran past it.
class tReader {
public:
    explicit tReader(const std::vector<char>& file) : file_(file) {}

    bool has(std::size_t offset, std::size_t size) const
    {
        return offset <= file_.size() && size <= file_.size() - offset;
    }

    template <typename tField>
    tField at(std::size_t offset, const char* what)
    {
        if (!has(offset, sizeof(tField))) {
            fail(what, "runs past the end of the file");
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = sizeof(tField); i-- > 0;) {
            value = (value << 8) | static_cast<unsigned char>(file_[offset + i]);
        }
        return static_cast<tField>(value);
    }

    // A NUL-terminated text at `offset` (8-bit, as PE tables spell names).
    std::string text(std::size_t offset, const char* what)
    {
        std::string value;
        for (std::size_t i = offset;; ++i) {
            if (i >= file_.size()) {
                fail(what, "runs past the end of the file");
                return {};
            }
            if (file_[i] == '\0') {
                return value;
            }
            value += file_[i];
        }
    }

    void fail(const char* what, const char* problem)
    {
        if (error_.empty()) {
            error_ = std::string(what) + " " + problem;
        }
    }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    const std::vector<char>& file() const { return file_; }

private:
    const std::vector<char>& file_;
    std::string error_;
};

inline std::size_t fileOffsetIn(const std::vector<sSection>& sections, std::size_t fileSize, std::uint32_t rva,
                                std::size_t size)
{
    for (const sSection& section : sections) {
        if (rva >= section.virtualAddress && rva - section.virtualAddress <= section.rawSize &&
            size <= section.rawSize - (rva - section.virtualAddress)) {
            const std::size_t offset = std::size_t{section.rawOffset} + (rva - section.virtualAddress);
            return offset <= fileSize && size <= fileSize - offset ? offset : fileSize;
        }
    }
    return fileSize;
}

// UTF-16 (little-endian) text at `offset` up to its NUL or `end`, as UTF-8; `next` is set to the
// offset after the NUL.
inline std::string utf16At(tReader& in, std::size_t offset, std::size_t end, std::size_t& next)
{
    std::string value;
    std::size_t at = offset;
    for (; at + 2 <= end; at += 2) {
        std::uint32_t unit = in.at<std::uint16_t>(at, "a version resource text");
        if (unit == 0) {
            next = at + 2;
            return value;
        }
        if (unit >= 0xD800 && unit < 0xDC00 && at + 4 <= end) {
            const std::uint32_t low = in.at<std::uint16_t>(at + 2, "a version resource text");
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        if (unit < 0x80) {
            value += static_cast<char>(unit);
        } else if (unit < 0x800) {
            value += static_cast<char>(0xC0 | (unit >> 6));
            value += static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit < 0x10000) {
            value += static_cast<char>(0xE0 | (unit >> 12));
            value += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            value += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            value += static_cast<char>(0xF0 | (unit >> 18));
            value += static_cast<char>(0x80 | ((unit >> 12) & 0x3F));
            value += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            value += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    in.fail("a version resource text", "has no end");
    next = end;
    return value;
}

inline std::size_t alignedTo4(std::size_t offset)
{
    return (offset + 3) & ~std::size_t{3};
}

// One block of a version resource: its key, where its value lies and where its children start.
struct sVersionBlock {
    std::size_t end = 0;
    std::uint16_t valueLength = 0;
    std::uint16_t type = 0;
    std::string key;
    std::size_t value = 0;
    std::size_t children = 0;
};

inline sVersionBlock versionBlockAt(tReader& in, std::size_t offset, std::size_t limit)
{
    sVersionBlock block;
    const std::uint16_t length = in.at<std::uint16_t>(offset, "a version resource block");
    block.valueLength = in.at<std::uint16_t>(offset + 2, "a version resource block");
    block.type = in.at<std::uint16_t>(offset + 4, "a version resource block");
    block.end = offset + length;
    if (length < 6 || block.end > limit) {
        in.fail("a version resource block", "runs past its parent");
        block.end = limit;
        return block;
    }
    std::size_t afterKey = block.end;
    block.key = utf16At(in, offset + 6, block.end, afterKey);
    block.value = alignedTo4(afterKey);
    // Text values count their UTF-16 units, binary ones their bytes.
    const std::size_t valueBytes = block.type == 1 ? std::size_t{block.valueLength} * 2 : block.valueLength;
    block.children = std::min(alignedTo4(block.value + valueBytes), block.end);
    if (block.type != 1 && block.value + valueBytes > block.end) {
        in.fail("a version resource value", "runs past its block");
    }
    return block;
}

inline void readVersionResource(tReader& in, std::size_t offset, std::size_t size, sVersionResource& version)
{
    const std::size_t limit = offset + size;
    const sVersionBlock root = versionBlockAt(in, offset, limit);
    if (in.failed()) {
        return;
    }
    if (root.key != "VS_VERSION_INFO" || root.valueLength < 52 ||
        in.at<std::uint32_t>(root.value, "the fixed file information") != 0xFEEF04BDu) {
        in.fail("the version resource", "has no fixed file information");
        return;
    }
    const std::uint32_t fileMs = in.at<std::uint32_t>(root.value + 8, "the fixed file information");
    const std::uint32_t fileLs = in.at<std::uint32_t>(root.value + 12, "the fixed file information");
    const std::uint32_t productMs = in.at<std::uint32_t>(root.value + 16, "the fixed file information");
    const std::uint32_t productLs = in.at<std::uint32_t>(root.value + 20, "the fixed file information");
    const std::uint32_t parts[2][2] = {{fileMs, fileLs}, {productMs, productLs}};
    std::uint16_t* targets[2] = {version.fileVersion, version.productVersion};
    for (int which = 0; which < 2; ++which) {
        targets[which][0] = static_cast<std::uint16_t>(parts[which][0] >> 16);
        targets[which][1] = static_cast<std::uint16_t>(parts[which][0] & 0xFFFF);
        targets[which][2] = static_cast<std::uint16_t>(parts[which][1] >> 16);
        targets[which][3] = static_cast<std::uint16_t>(parts[which][1] & 0xFFFF);
    }

    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> tables;
    for (std::size_t at = root.children; at + 6 <= root.end && !in.failed();) {
        const sVersionBlock info = versionBlockAt(in, at, root.end);
        for (std::size_t child = info.children; child + 6 <= info.end && !in.failed();) {
            const sVersionBlock entry = versionBlockAt(in, child, info.end);
            if (info.key == "StringFileInfo") {
                std::vector<std::pair<std::string, std::string>> strings;
                for (std::size_t text = entry.children; text + 6 <= entry.end && !in.failed();) {
                    const sVersionBlock string = versionBlockAt(in, text, entry.end);
                    std::size_t ignored = 0;
                    const std::string value =
                        string.valueLength == 0 ? std::string() : utf16At(in, string.value, string.end, ignored);
                    strings.emplace_back(string.key, value);
                    text = alignedTo4(string.end);
                }
                tables.emplace_back(entry.key, strings);
            } else if (info.key == "VarFileInfo" && entry.key == "Translation") {
                for (std::size_t word = entry.value; word + 4 <= entry.value + entry.valueLength; word += 4) {
                    version.translations.push_back(in.at<std::uint32_t>(word, "the translations"));
                }
            }
            child = alignedTo4(entry.end);
        }
        at = alignedTo4(info.end);
    }
    if (tables.empty()) {
        return;
    }
    version.strings = tables.front().second;
    if (!version.translations.empty()) {
        static const char kHex[] = "0123456789abcdef";
        const std::uint32_t first = version.translations.front();
        const std::uint32_t name = ((first & 0xFFFF) << 16) | (first >> 16);
        std::string key;
        for (int shift = 28; shift >= 0; shift -= 4) {
            key += kHex[(name >> shift) & 0xF];
        }
        for (const auto& table : tables) {
            std::string lower = table.first;
            for (char& c : lower) {
                c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            }
            if (lower == key) {
                version.strings = table.second;
            }
        }
    }
}

// The `count` section headers at `table`. Names longer than eight characters (such as DWARF's)
// are "/<offset>" into the COFF string table at `strings`, which follows the symbol table.
inline void readSections(tReader& in, std::size_t table, std::uint16_t count, std::size_t strings,
                         std::vector<sSection>& sections)
{
    for (std::uint16_t i = 0; i < count && !in.failed(); ++i) {
        const std::size_t at = table + 40 * std::size_t{i};
        sSection section;
        if (in.has(at, 8)) {
            section.name.assign(&in.file()[at], 8);
            section.name.resize(std::min(section.name.find('\0'), section.name.size()));
        }
        if (section.name.size() > 1 && section.name[0] == '/' &&
            section.name.find_first_not_of("0123456789", 1) == std::string::npos) {
            section.name = in.text(strings + std::stoul(section.name.substr(1)), "a section's long name");
        }
        section.virtualSize = in.at<std::uint32_t>(at + 8, "the section table");
        section.virtualAddress = in.at<std::uint32_t>(at + 12, "the section table");
        section.rawSize = in.at<std::uint32_t>(at + 16, "the section table");
        section.rawOffset = in.at<std::uint32_t>(at + 20, "the section table");
        sections.push_back(section);
    }
}

struct sDirectory {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};

// Reads the tables of an image whose headers and sections are read, through addresses of the
// loaded image.
class tTables {
public:
    tTables(tReader& in, sPeImage& image) : in_(in), image_(image) {}

    // Where `size` bytes at `rva` lie in the file; a failed read when they do not.
    std::size_t offsetOf(std::uint32_t rva, std::size_t size, const char* what)
    {
        const std::size_t at = fileOffsetIn(image_.sections, image_.fileSize, rva, size);
        if (at >= image_.fileSize) {
            in_.fail(what, "lies outside the file's sections");
        }
        return at;
    }

    void readExports(const sDirectory& directory)
    {
        const std::size_t at = offsetOf(directory.rva, 40, "the export directory");
        const std::uint32_t base = in_.at<std::uint32_t>(at + 16, "the export directory");
        const std::uint32_t functionCount = in_.at<std::uint32_t>(at + 20, "the export directory");
        const std::uint32_t nameCount = in_.at<std::uint32_t>(at + 24, "the export directory");
        const std::size_t functions = offsetOf(in_.at<std::uint32_t>(at + 28, "the export directory"),
                                               std::size_t{functionCount} * 4, "the export address table");
        std::size_t names = 0;
        std::size_t nameOrdinals = 0;
        if (nameCount != 0) {
            names = offsetOf(in_.at<std::uint32_t>(at + 32, "the export directory"), std::size_t{nameCount} * 4,
                             "the export name table");
            nameOrdinals = offsetOf(in_.at<std::uint32_t>(at + 36, "the export directory"), std::size_t{nameCount} * 2,
                                    "the export ordinal table");
        }
        for (std::uint32_t slot = 0; slot < functionCount && !in_.failed(); ++slot) {
            const std::uint32_t rva =
                in_.at<std::uint32_t>(functions + 4 * std::size_t{slot}, "the export address table");
            if (rva == 0) {
                continue;
            }
            sExport entry{base + slot, "", rva};
            for (std::uint32_t n = 0; n < nameCount && !in_.failed(); ++n) {
                if (in_.at<std::uint16_t>(nameOrdinals + 2 * std::size_t{n}, "the export ordinal table") == slot) {
                    const std::uint32_t nameRva =
                        in_.at<std::uint32_t>(names + 4 * std::size_t{n}, "the export name table");
                    entry.name = in_.text(offsetOf(nameRva, 1, "an export's name"), "an export's name");
                }
            }
            image_.exports.push_back(entry);
        }
    }

    void readImports(const sDirectory& directory)
    {
        for (std::uint32_t entryRva = directory.rva; !in_.failed(); entryRva += 20) {
            const std::size_t at = offsetOf(entryRva, 20, "the import directory");
            const std::uint32_t lookup = in_.at<std::uint32_t>(at, "the import directory");
            const std::uint32_t nameRva = in_.at<std::uint32_t>(at + 12, "the import directory");
            const std::uint32_t addresses = in_.at<std::uint32_t>(at + 16, "the import directory");
            if (nameRva == 0 || in_.failed()) {
                return;
            }
            const std::string dll = in_.text(offsetOf(nameRva, 1, "an imported DLL's name"), "an imported DLL's name");
            image_.importedDlls.push_back(dll);
            for (std::uint32_t thunkRva = lookup != 0 ? lookup : addresses; !in_.failed(); thunkRva += 8) {
                const std::uint64_t thunk =
                    in_.at<std::uint64_t>(offsetOf(thunkRva, 8, "an import lookup table"), "an import lookup table");
                if (thunk == 0 || in_.failed()) {
                    break;
                }
                sImport import{dll, "", 0};
                if ((thunk >> 63) != 0) {
                    import.ordinal = static_cast<std::uint16_t>(thunk & 0xFFFF);
                } else {
                    const std::size_t byName =
                        offsetOf(static_cast<std::uint32_t>(thunk & 0x7FFFFFFF), 3, "an imported function's name");
                    import.ordinal = in_.at<std::uint16_t>(byName, "an imported function's hint");
                    import.function = in_.text(byName + 2, "an imported function's name");
                }
                image_.imports.push_back(import);
            }
        }
    }

    void readDelayImports(const sDirectory& directory)
    {
        for (std::uint32_t entryRva = directory.rva; !in_.failed(); entryRva += 32) {
            const std::size_t at = offsetOf(entryRva, 32, "the delay import directory");
            const std::uint32_t nameRva = in_.at<std::uint32_t>(at + 4, "the delay import directory");
            if (nameRva == 0 || in_.failed()) {
                return;
            }
            image_.delayImportedDlls.push_back(
                in_.text(offsetOf(nameRva, 1, "a delay-imported DLL's name"), "a delay-imported DLL's name"));
        }
    }

    // Each entry's type, and the one CodeView record (read from the file offset the entry gives).
    void readDebugDirectory(const sDirectory& directory)
    {
        const std::size_t at = offsetOf(directory.rva, directory.size, "the debug directory");
        for (std::size_t entry = 0; entry + 28 <= directory.size && !in_.failed(); entry += 28) {
            const std::uint32_t type = in_.at<std::uint32_t>(at + entry + 12, "the debug directory");
            const std::uint32_t size = in_.at<std::uint32_t>(at + entry + 16, "the debug directory");
            const std::uint32_t raw = in_.at<std::uint32_t>(at + entry + 24, "the debug directory");
            image_.debugTypes.push_back(type);
            if (type != kDebugTypeCodeView || in_.failed()) {
                continue;
            }
            if (image_.codeView) {
                in_.fail("the CodeView record", "is given twice");
                return;
            }
            if (size < 25 || !in_.has(raw, size) || in_.at<std::uint32_t>(raw, "the CodeView record") != 0x53445352u) {
                in_.fail("the CodeView record", "is no RSDS record inside the file");
                return;
            }
            sCodeView codeView;
            for (std::size_t i = 0; i < 16; ++i) {
                codeView.guid[i] = static_cast<std::uint8_t>(in_.file()[raw + 4 + i]);
            }
            codeView.age = in_.at<std::uint32_t>(raw + 20, "the CodeView record");
            codeView.pdbName = in_.text(raw + 24, "the CodeView record's PDB name");
            if (codeView.pdbName.size() + 25 > size) {
                in_.fail("the CodeView record's PDB name", "runs past the record");
            }
            image_.codeView = codeView;
        }
    }

    // The version resource: type 16, its first name and its first language.
    void readVersion(const sDirectory& directory)
    {
        root_ = offsetOf(directory.rva, 16, "the resource directory");
        const std::uint32_t byType = resourceEntry(0, 16);
        if (byType == 0 || (byType >> 31) == 0) {
            return;
        }
        const std::uint32_t byName = resourceEntry(byType & 0x7FFFFFFF, 0);
        const std::uint32_t byLanguage = (byName >> 31) != 0 ? resourceEntry(byName & 0x7FFFFFFF, 0) : 0;
        if (byLanguage == 0 || (byLanguage >> 31) != 0) {
            in_.fail("the version resource", "has no data entry");
            return;
        }
        const std::uint32_t dataRva = in_.at<std::uint32_t>(root_ + byLanguage, "the version resource's data entry");
        const std::uint32_t dataSize =
            in_.at<std::uint32_t>(root_ + byLanguage + 4, "the version resource's data entry");
        const std::size_t at = offsetOf(dataRva, dataSize, "the version resource");
        if (!in_.failed()) {
            sVersionResource version;
            readVersionResource(in_, at, dataSize, version);
            image_.version = version;
        }
    }

private:
    // The offset field of the entry for `id` (or of the first entry, for id 0) of the resource
    // directory at `offset` from the root, or 0 when there is none.
    std::uint32_t resourceEntry(std::uint32_t offset, std::uint32_t id)
    {
        const std::size_t at = root_ + offset;
        const std::uint32_t count = std::uint32_t{in_.at<std::uint16_t>(at + 12, "the resource directory")} +
                                    in_.at<std::uint16_t>(at + 14, "the resource directory");
        for (std::uint32_t i = 0; i < count && !in_.failed(); ++i) {
            const std::uint32_t name = in_.at<std::uint32_t>(at + 16 + 8 * std::size_t{i}, "the resource directory");
            if (id == 0 || name == id) {
                return in_.at<std::uint32_t>(at + 20 + 8 * std::size_t{i}, "the resource directory");
            }
        }
        return 0;
    }

    tReader& in_;
    sPeImage& image_;
    std::size_t root_ = 0;
};

// The file offset of the `size` bytes at `rva` of the loaded image, or image.fileSize when the
// file does not hold them all.
inline std::size_t fileOffsetOf(const sPeImage& image, std::uint32_t rva, std::size_t size)
{
    return fileOffsetIn(image.sections, image.fileSize, rva, size);
}

// The image in `file`, or nothing with `error` saying why it is no 64-bit PE image or which of
// its tables is broken.
inline std::optional<sPeImage> readPeImage(const std::vector<char>& file, std::string& error)
{
    tReader in(file);
    sPeImage image;
    image.fileSize = file.size();
    if (!in.has(0, 64) || file[0] != 'M' || file[1] != 'Z') {
        error = "not a PE image (no MZ header)";
        return std::nullopt;
    }
    const std::size_t pe = in.at<std::uint32_t>(0x3C, "the MZ header");
    if (!in.has(pe, 24) || in.at<std::uint32_t>(pe, "the PE signature") != 0x00004550u) {
        error = "not a PE image (no PE signature)";
        return std::nullopt;
    }
    image.machine = in.at<std::uint16_t>(pe + 4, "the COFF header");
    const std::uint16_t sectionCount = in.at<std::uint16_t>(pe + 6, "the COFF header");
    image.timeDateStamp = in.at<std::uint32_t>(pe + 8, "the COFF header");
    const std::uint16_t optionalSize = in.at<std::uint16_t>(pe + 20, "the COFF header");
    image.characteristics = in.at<std::uint16_t>(pe + 22, "the COFF header");
    const std::size_t optional = pe + 24;
    if (optionalSize < 112 || in.at<std::uint16_t>(optional, "the optional header") != 0x20B) {
        error = "not a 64-bit PE image (no PE32+ optional header)";
        return std::nullopt;
    }
    image.entryPoint = in.at<std::uint32_t>(optional + 16, "the optional header");
    image.imageBase = in.at<std::uint64_t>(optional + 24, "the optional header");
    image.imageVersion[0] = in.at<std::uint16_t>(optional + 44, "the optional header");
    image.imageVersion[1] = in.at<std::uint16_t>(optional + 46, "the optional header");
    image.sizeOfImage = in.at<std::uint32_t>(optional + 56, "the optional header");
    image.checkSum = in.at<std::uint32_t>(optional + 64, "the optional header");
    image.subsystem = in.at<std::uint16_t>(optional + 68, "the optional header");
    image.dllCharacteristics = in.at<std::uint16_t>(optional + 70, "the optional header");
    const std::uint32_t directoryCount = in.at<std::uint32_t>(optional + 108, "the optional header");
    sDirectory directories[16] = {};
    for (std::size_t i = 0; i < 16 && i < directoryCount && 112 + 8 * (i + 1) <= optionalSize; ++i) {
        directories[i].rva = in.at<std::uint32_t>(optional + 112 + 8 * i, "the data directories");
        directories[i].size = in.at<std::uint32_t>(optional + 116 + 8 * i, "the data directories");
    }
    const std::uint32_t symbolTable = in.at<std::uint32_t>(pe + 12, "the COFF header");
    const std::uint32_t symbolCount = in.at<std::uint32_t>(pe + 16, "the COFF header");
    readSections(in, optional + optionalSize, sectionCount, std::size_t{symbolTable} + std::size_t{symbolCount} * 18,
                 image.sections);

    tTables tables(in, image);
    if (directories[0].rva != 0 && !in.failed()) {
        tables.readExports(directories[0]);
    }
    if (directories[1].rva != 0 && !in.failed()) {
        tables.readImports(directories[1]);
    }
    if (directories[13].rva != 0 && !in.failed()) {
        tables.readDelayImports(directories[13]);
    }
    if (directories[6].rva != 0 && !in.failed()) {
        tables.readDebugDirectory(directories[6]);
    }
    if (directories[2].rva != 0 && !in.failed()) {
        tables.readVersion(directories[2]);
    }
    // The certificate table's entry is a file offset, not an address of the loaded image.
    image.certificateOffset = directories[4].rva;
    image.certificateSize = directories[4].size;
    if (image.certificateOffset != 0 && !in.has(image.certificateOffset, image.certificateSize)) {
        in.fail("the certificate table", "runs past the end of the file");
    }

    if (in.failed()) {
        error = in.error();
        return std::nullopt;
    }
    return image;
}

// The image at `path`, or nothing with `error` saying why (the path first).
inline std::optional<sPeImage> readPeImageFile(const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    const std::vector<char> bytes = fileBytes(path);
    std::optional<sPeImage> image = readPeImage(bytes, error);
    if (!image) {
        error = path + ": " + error;
    }
    return image;
}

// The DLLs the image file at `path` imports, as it spells them, in the order of its import
// directory; none when the file is no image or a table is broken (readPeImageFile says why).
inline std::vector<std::string> importedDllsOf(const std::string& path)
{
    std::string error;
    const std::optional<sPeImage> image = readPeImageFile(path, error);
    return image ? image->importedDlls : std::vector<std::string>();
}

}  // namespace nPeImage

#endif

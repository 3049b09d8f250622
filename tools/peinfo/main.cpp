// vopxi-peinfo: what the tests and the release scripts read from a 64-bit PE image (a DLL or an
// EXE), one field a line, as `name value`. Built for the build machine in every build, also the
// Windows ones, and never shipped.
//   vopxi-peinfo FILE            every field of the image
//   vopxi-peinfo FILE FIELD...   the values of the fields asked for, in that order
// Exit status: 0; 1 when FILE is no 64-bit PE image, one of its tables is broken or it has no
// field asked for that an image has at most once; 2 on bad usage.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/peImage/peImage.h"

namespace {

using nPeImage::sPeImage;

std::string hex(std::uint64_t value)
{
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

std::string dotted(const std::uint16_t* parts, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ".") + std::to_string(parts[i]);
    }
    return text;
}

std::string guidText(const std::uint8_t* bytes)
{
    // The first three fields are stored little-endian; the text is the registry's form.
    static const int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "{";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += kDigits[bytes[kOrder[i]] >> 4];
        text += kDigits[bytes[kOrder[i]] & 0xF];
    }
    return text + "}";
}

std::string debugTypeName(std::uint32_t type)
{
    switch (type) {
        case 1:
            return "coff";
        case nPeImage::kDebugTypeCodeView:
            return "codeview";
        case 12:
            return "vc-feature";
        case 13:
            return "pogo";
        case 14:
            return "iltcg";
        case nPeImage::kDebugTypeRepro:
            return "repro";
        case 20:
            return "ex-dll-characteristics";
        default:
            return std::to_string(type);
    }
}

// One field: its name, whether an image has it at most once, and its values (none when the image
// does not have it).
struct sField {
    const char* name;
    bool single;
    std::function<std::vector<std::string>(const sPeImage&)> values;
};

std::vector<std::string> one(std::string value)
{
    return {std::move(value)};
}

const std::vector<sField>& fields()
{
    static const std::vector<sField> kFields = {
        {"machine", true, [](const sPeImage& i) { return one(hex(i.machine)); }},
        {"time-date-stamp", true, [](const sPeImage& i) { return one(hex(i.timeDateStamp)); }},
        {"characteristics", true, [](const sPeImage& i) { return one(hex(i.characteristics)); }},
        {"image-base", true, [](const sPeImage& i) { return one(hex(i.imageBase)); }},
        {"entry-point", true, [](const sPeImage& i) { return one(hex(i.entryPoint)); }},
        {"image-version", true, [](const sPeImage& i) { return one(dotted(i.imageVersion, 2)); }},
        {"size-of-image", true, [](const sPeImage& i) { return one(hex(i.sizeOfImage)); }},
        {"checksum", true, [](const sPeImage& i) { return one(hex(i.checkSum)); }},
        {"subsystem", true, [](const sPeImage& i) { return one(hex(i.subsystem)); }},
        {"dll-characteristics", true, [](const sPeImage& i) { return one(hex(i.dllCharacteristics)); }},
        {"section", false,
         [](const sPeImage& i) {
             std::vector<std::string> values;
             for (const nPeImage::sSection& section : i.sections) {
                 values.push_back(section.name);
             }
             return values;
         }},
        {"imported-dll", false, [](const sPeImage& i) { return i.importedDlls; }},
        {"imported-function", false,
         [](const sPeImage& i) {
             std::vector<std::string> values;
             for (const nPeImage::sImport& import : i.imports) {
                 values.push_back(import.dll + " " +
                                  (import.function.empty() ? "#" + std::to_string(import.ordinal) : import.function));
             }
             return values;
         }},
        {"delay-imported-dll", false, [](const sPeImage& i) { return i.delayImportedDlls; }},
        {"export", false,
         [](const sPeImage& i) {
             std::vector<std::string> values;
             for (const nPeImage::sExport& entry : i.exports) {
                 values.push_back(std::to_string(entry.ordinal) + " " + (entry.name.empty() ? "-" : entry.name) + " " +
                                  hex(entry.rva));
             }
             return values;
         }},
        {"debug", false,
         [](const sPeImage& i) {
             std::vector<std::string> values;
             for (const std::uint32_t type : i.debugTypes) {
                 values.push_back(debugTypeName(type));
             }
             return values;
         }},
        {"codeview-guid", true,
         [](const sPeImage& i) { return i.codeView ? one(guidText(i.codeView->guid)) : std::vector<std::string>(); }},
        {"codeview-age", true,
         [](const sPeImage& i) { return i.codeView ? one(hex(i.codeView->age)) : std::vector<std::string>(); }},
        {"codeview-pdb", true,
         [](const sPeImage& i) { return i.codeView ? one(i.codeView->pdbName) : std::vector<std::string>(); }},
        {"certificate", true,
         [](const sPeImage& i) {
             return i.certificateOffset != 0 ? one(hex(i.certificateOffset) + " " + hex(i.certificateSize))
                                             : std::vector<std::string>();
         }},
        {"file-version", true,
         [](const sPeImage& i) {
             return i.version ? one(dotted(i.version->fileVersion, 4)) : std::vector<std::string>();
         }},
        {"product-version", true,
         [](const sPeImage& i) {
             return i.version ? one(dotted(i.version->productVersion, 4)) : std::vector<std::string>();
         }},
        // Each translation's language as Windows Installer writes it (decimal), and its code page.
        {"language", false,
         [](const sPeImage& i) {
             std::vector<std::string> values;
             if (i.version) {
                 for (const std::uint32_t translation : i.version->translations) {
                     values.push_back(std::to_string(translation & 0xFFFF) + " " + std::to_string(translation >> 16));
                 }
             }
             return values;
         }},
        {"string", false,
         [](const sPeImage& i) {
             std::vector<std::string> values;
             if (i.version) {
                 for (const auto& string : i.version->strings) {
                     values.push_back(string.first + " " + string.second);
                 }
             }
             return values;
         }},
    };
    return kFields;
}

const sField* fieldNamed(const std::string& name)
{
    for (const sField& field : fields()) {
        if (name == field.name) {
            return &field;
        }
    }
    return nullptr;
}

// `string:NAME`: the value of one string of the version resource.
bool isStringQuery(const std::string& name)
{
    return name.rfind("string:", 0) == 0 && name.size() > 7;
}

int usage()
{
    std::cerr << "Usage: vopxi-peinfo FILE [FIELD...]\nFields:";
    for (const sField& field : fields()) {
        std::cerr << " " << field.name;
    }
    std::cerr << " string:NAME\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-') {
        return usage();
    }
    const std::string path = argv[1];
    const std::vector<std::string> asked(argv + 2, argv + argc);
    for (const std::string& name : asked) {
        if (fieldNamed(name) == nullptr && !isStringQuery(name)) {
            std::cerr << "vopxi-peinfo: no field " << name << "\n";
            return usage();
        }
    }
    std::string error;
    const std::optional<sPeImage> image = nPeImage::readPeImageFile(path, error);
    if (!image) {
        std::cerr << "vopxi-peinfo: " << error << "\n";
        return 1;
    }
    if (asked.empty()) {
        for (const sField& field : fields()) {
            for (const std::string& value : field.values(*image)) {
                std::cout << field.name << " " << value << "\n";
            }
        }
        return 0;
    }
    std::string printed;
    for (const std::string& name : asked) {
        std::vector<std::string> values;
        bool single = true;
        if (isStringQuery(name)) {
            for (const auto& string : image->version ? image->version->strings : decltype(image->version->strings)()) {
                if (string.first == name.substr(7)) {
                    values.push_back(string.second);
                }
            }
        } else {
            const sField* field = fieldNamed(name);
            values = field->values(*image);
            single = field->single;
        }
        if (single && values.empty()) {
            std::cerr << "vopxi-peinfo: " << path << " has no " << name << "\n";
            return 1;
        }
        for (const std::string& value : values) {
            printed += value + "\n";
        }
    }
    std::cout << printed;
    return 0;
}

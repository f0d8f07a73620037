#include "include_utpackage.h"

#include <algorithm>
#include <cstring>

#include "include_utpackage_data_textures.h"
#include "include_utpackage_property.h"
#include "path_names.h"

namespace pkg {

namespace {

// Smallest possible table entries: they bound how many a file can hold.
constexpr uint64_t kMinNameEntryBytes = 5;   // zero byte + flags
constexpr uint64_t kMinExportEntryBytes = 12; // four 1-byte indices + two 32-bit fields
constexpr uint64_t kMinImportEntryBytes = 7;  // three 1-byte indices + one 32-bit field

// Property tags and mip records one package may read in total. Objects of a
// real file do not overlap and every tag or record takes at least a byte, so
// the file's byte count plus a margin is more than any real file needs.
uint64_t BudgetFor(uint64_t fileSize) { return fileSize + 65536; }

} // namespace

// ---------------------------------------------------------------------------
// Records

bool TGlobalHeaderUT::Read() {
    TPackageUT &p = *Package;
    Signature = p.Read_Int32();
    if (Signature != kPackageSignature) return false;
    Version = p.Read_Int32();
    PackageFlags = p.Read_Int32();
    NameCount = int32_t(p.Read_Int32());
    NameOffset = p.Read_Int32();
    ExportCount = int32_t(p.Read_Int32());
    ExportOffset = p.Read_Int32();
    ImportCount = int32_t(p.Read_Int32());
    ImportOffset = p.Read_Int32();
    if (Version < 68) {
        HeritageCount = p.Read_Int32();
        HeritageOffset = p.Read_Int32();
    } else {
        p.Stream->Read(Guid, sizeof Guid);
        GenerationCount = p.Read_Int32();
        GenExportCount = p.Read_Int32();
        GenNameCount = p.Read_Int32();
    }
    return true;
}

TObjectExUT::TObjectExUT(TPackageUT *package) : TOwnedUT(package) {}
TObjectExUT::~TObjectExUT() = default;

void TObjectExUT::Read() {
    TPackageUT &p = *Package;
    ClassRef = p.Read_Index();
    SuperRef = p.Read_Index();
    OuterPackage = int32_t(p.Read_Int32());
    ObjectName = p.Read_Index();
    ObjectFlags = p.Read_Int32();
    SerialSize = p.Read_Index();
    if (SerialSize != 0) SerialOffset = p.Read_Index();
}

void TObjectImUT::Read() {
    TPackageUT &p = *Package;
    ClassPackage = p.Read_Index();
    ClassName = p.Read_Index();
    OuterPackage = int32_t(p.Read_Int32());
    ObjectName = p.Read_Index();
}

bool TObjectExUT::Data_Read() {
    if (DataRead) return DataValid;
    DataRead = true;
    TPackageUT &p = *Package;
    TFileStreamUT &s = *p.Stream;
    // An object without data, or whose data lies outside the file, has
    // nothing to read.
    if (SerialSize <= 0 || SerialOffset < 0 || uint64_t(SerialOffset) + uint64_t(SerialSize) > s.Size()) return false;
    s.SetLimit(uint64_t(SerialOffset) + uint64_t(SerialSize));
    bool ok = false;
    try {
        if (Properties_Read()) {
            std::string className = p.Name_OfObjectRef(ClassRef);
            if (className == "Texture")
                Data = std::make_unique<TDataTextureUT>(&p, this);
            else if (className == "Palette")
                Data = std::make_unique<TDataPaletteUT>(&p, this);
            ok = true;
        }
    } catch (const TReadErrorUT &) {
        Data.reset();
        ok = false;
    }
    s.ClearLimit();
    DataValid = ok;
    return ok;
}

// ---------------------------------------------------------------------------
// TPackageUT

TPackageUT::TPackageUT(const std::string &fullPath)
    : FullPath(fullPath), Stream(std::make_unique<TFileStreamUT>()), Header(this) {
    Directory = corvane::folderOf(fullPath);
    FileName = corvane::baseName(fullPath);
}

TPackageUT::~TPackageUT() { Stream_Close(); }

bool TPackageUT::Stream_Open() {
    if (IsOpen) return true;
    if (Bytes) {
        Stream->OpenBytes(Bytes);
        IsOpen = true;
        return true;
    }
    std::string reason;
    if (!Stream->Open(FullPath, reason)) {
        ErrorText = reason;
        return false;
    }
    IsOpen = true;
    return true;
}

void TPackageUT::Stream_Close() {
    if (!IsOpen) return;
    Stream->Close();
    IsOpen = false;
}

bool TPackageUT::Load_Header() {
    if (HeaderLoaded) return true;
    if (!Stream_Open()) return false;
    try {
        Stream->Seek(0);
        if (!Header.Read()) {
            ErrorText = "not a package file (wrong signature)";
            return false;
        }
    } catch (const TReadErrorUT &) {
        ErrorText = "file too short for a package header";
        return false;
    }
    uint32_t version = Header.VersionNumber();
    if (version < kMinPackageVersion || version > kMaxPackageVersion) {
        ErrorText = "unsupported package version " + std::to_string(version);
        return false;
    }
    HeaderLoaded = true;
    return true;
}

bool TPackageUT::Load_Tables() {
    if (TablesLoaded) return true;
    if (!Load_Header() || !Stream_Open()) return false;
    // A retry after a failure starts from empty tables.
    Names.clear();
    ExportTable.clear();
    ImportTable.clear();
    const uint64_t size = Stream->Size();
    auto fits = [size](int32_t count, uint32_t offset, uint64_t minEntry) {
        return count <= 0 || (offset <= size && uint64_t(count) <= (size - offset) / minEntry);
    };
    if (!fits(Header.NameCount, Header.NameOffset, kMinNameEntryBytes)) {
        ErrorText = "name table does not fit in the file";
        return false;
    }
    if (!fits(Header.ExportCount, Header.ExportOffset, kMinExportEntryBytes)) {
        ErrorText = "export table does not fit in the file";
        return false;
    }
    if (!fits(Header.ImportCount, Header.ImportOffset, kMinImportEntryBytes)) {
        ErrorText = "import table does not fit in the file";
        return false;
    }
    const char *stage = "name table";
    try {
        Stream->Seek(Header.NameOffset);
        for (int32_t i = 0; i < Header.NameCount; ++i)
            if (Read_NameEntry() < 0) throw TReadErrorUT("bad name");
        stage = "export table";
        Stream->Seek(Header.ExportOffset);
        for (int32_t i = 0; i < Header.ExportCount; ++i) {
            auto entry = std::make_unique<TObjectExUT>(this);
            entry->Read();
            entry->TableIndex = i;
            ExportTable.push_back(std::move(entry));
        }
        stage = "import table";
        Stream->Seek(Header.ImportOffset);
        for (int32_t i = 0; i < Header.ImportCount; ++i) {
            auto entry = std::make_unique<TObjectImUT>(this);
            entry->Read();
            entry->TableIndex = i;
            ImportTable.push_back(std::move(entry));
        }
    } catch (const TReadErrorUT &) {
        ErrorText = std::string(stage) + " passes the end of the file";
        return false;
    }
    RecordBudget = BudgetFor(size);
    PropertyBudget = kMaxStoredProperties;
    TablesLoaded = true;
    return true;
}

bool TPackageUT::ListByClass(const char *className, std::vector<TObjectExUT *> &list, int32_t &count, bool &listed) {
    if (listed) return true;
    if (!Load_Tables() || !Stream_Open()) return false;
    int32_t found = Exports_FindByClass(&FoundObjects, className);
    list = FoundObjects;
    count = found;
    // An entry whose data cannot be read stays listed without a payload:
    // it shows its caption and simply does not decode.
    for (TObjectExUT *entry : list) entry->Data_Read();
    FoundObjects.clear();
    listed = true;
    return true;
}

bool TPackageUT::List_Textures() { return ListByClass("Texture", Textures, TextureCount, TexturesListed); }

bool TPackageUT::List_Palettes() { return ListByClass("Palette", Palettes, PaletteCount, PalettesListed); }

int32_t TPackageUT::Exports_FindByClass(std::vector<TObjectExUT *> *target, const std::string &className) {
    if (target == nullptr) return 0;
    target->clear();
    const int32_t importCount = int32_t(ImportTable.size());
    const int32_t exportCount = int32_t(ExportTable.size());
    for (const auto &entry : ExportTable) {
        int32_t ref = entry->ClassRef;
        int32_t nameIndex;
        if (ref < 0 && ref >= -importCount)
            nameIndex = ImportTable[size_t(-ref - 1)]->ObjectName;
        else if (ref > 0 && ref <= exportCount)
            nameIndex = ExportTable[size_t(ref - 1)]->ObjectName;
        else
            continue; // no class, or a reference outside the tables
        if (nameIndex >= 0 && size_t(nameIndex) < Names.size() && Names[size_t(nameIndex)] == className)
            target->push_back(entry.get());
    }
    return int32_t(target->size());
}

std::string TPackageUT::Name_Get(int32_t index) const {
    if (index >= 0 && size_t(index) < Names.size()) return Names[size_t(index)];
    return "(error: " + std::to_string(index) + ")";
}

std::string TPackageUT::Name_OfObjectRef(int32_t ref) const {
    if (ref == 0) return "null";
    if (ref < 0) {
        int64_t i = -int64_t(ref) - 1;
        if (i < int64_t(ImportTable.size())) return Name_Get(ImportTable[size_t(i)]->ObjectName);
    } else {
        int64_t i = int64_t(ref) - 1;
        if (i < int64_t(ExportTable.size())) return Name_Get(ExportTable[size_t(i)]->ObjectName);
    }
    return "(error: " + std::to_string(ref) + ")";
}

TObjectExUT *TPackageUT::Export_OfObjectRef(int32_t ref) const {
    if (ref <= 0 || size_t(ref) > ExportTable.size()) return nullptr;
    return ExportTable[size_t(ref) - 1].get();
}

// ---------------------------------------------------------------------------
// Primitive readers: little-endian, through the one stream position.

uint8_t TPackageUT::Read_Byte() { return Stream->Byte(); }

uint16_t TPackageUT::Read_Word() {
    uint8_t b[2];
    Stream->Read(b, 2);
    return uint16_t(b[0] | (b[1] << 8));
}

uint32_t TPackageUT::Read_Int32() {
    uint8_t b[4];
    Stream->Read(b, 4);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

int32_t TPackageUT::Read_Index() {
    if (!IsOpen) return 0;
    uint8_t first = Stream->Byte();
    uint32_t value = first & 0x3Fu;
    if (first & 0x40) {
        uint8_t b = Stream->Byte();
        value += uint32_t(b & 0x7F) << 6;
        if (b & 0x80) {
            b = Stream->Byte();
            value += uint32_t(b & 0x7F) << 13;
            if (b & 0x80) {
                b = Stream->Byte();
                value += uint32_t(b & 0x7F) << 20;
                if (b & 0x80) {
                    b = Stream->Byte();
                    value += uint32_t(b) << 27; // bits past 31 fall away
                }
            }
        }
    }
    if (first & 0x80) value = 0u - value;
    return int32_t(value);
}

void TPackageUT::Read_ZString(std::string &text) {
    // Bounded by the data (the stream throws at its end) and by the longest
    // text any caller accepts.
    for (size_t n = 0;; ++n) {
        uint8_t c = Stream->Byte();
        if (c == 0) return;
        if (n >= kMaxPropertyText) throw TReadErrorUT("text too long");
        text += char(c);
    }
}

void TPackageUT::Read_SizedString(std::string &text) {
    Stream->Byte();
    Read_ZString(text);
}

int32_t TPackageUT::Read_NameEntry() {
    if (!IsOpen) return -1;
    std::string text;
    if (Header.Version >= 64)
        Read_SizedString(text);
    else
        Read_ZString(text);
    if (text.size() > kMaxNameLength) return -1;
    Stream->Skip(4);
    Names.push_back(std::move(text));
    return int32_t(Names.size() - 1);
}

} // namespace pkg

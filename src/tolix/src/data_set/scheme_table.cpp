// The data set's scheme table: its records and queries, entering a new
// scheme into the table and the header, choosing its file name, and the
// factories that create a scheme of each kind.
#include <netcdf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "data_set/data_set_shared.h"
#include "data_set/header_io.h"
#include "data_set/scheme_records.h"
#include "errors/checked_index.h"
#include "ssclib/path_forms.h"
#include "tolix/data_set.h"
#include "tolix/discrete.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/grid.h"
#include "tolix/handle_tables.h"
#include "tolix/netcdf_io.h"
#include "tolix/particle.h"
#include "tolix/scheme.h"
#include "tolix/tin.h"

namespace {

template <class Kind> bool isOfKind(TXScheme* scheme) {
    return dynamic_cast<Kind*>(scheme) != nullptr;
}

} // namespace

TXSchemeInfo_c::~TXSchemeInfo_c() {
    TXScheme* scheme = openScheme;
    openScheme = nullptr;
    if (ownsScheme && scheme != nullptr)
        delete scheme;
    ownsScheme = false;
}

TXSchemeInfo_c* TXDataSet::GetSchemeInfo(int index) {
    if (index < 0 || index >= static_cast<int>(schemeTable.size()) ||
        schemeTable[static_cast<size_t>(index)] == nullptr) {
        TX_FAIL(TXGeneralError, "Invalid Scheme %d : %s", index, txBadEntryText().c_str());
        return nullptr;
    }
    return schemeTable[static_cast<size_t>(index)].get();
}

char* TXDataSet::GetSchemeName(int index) {
    TXSchemeInfo_c* record = GetSchemeInfo(index);
    return record != nullptr ? record->schemeName.data() : nullptr;
}

char* TXDataSet::GetSchemeType(int index) {
    TXSchemeInfo_c* record = GetSchemeInfo(index);
    return record != nullptr ? record->typeText.data() : nullptr;
}

char* TXDataSet::GetSchemeFileName(int index) {
    TXSchemeInfo_c* record = GetSchemeInfo(index);
    return record != nullptr ? record->fileName.data() : nullptr;
}

char* TXDataSet::GetSchemeClass(int index) {
    scratchText[0] = '\0';
    if (index < 0 || index >= static_cast<int>(schemeTable.size()) ||
        schemeTable[static_cast<size_t>(index)] == nullptr || headerID < 0)
        return scratchText;
    TXQuietNetcdf quiet;
    std::string dataClass;
    if (txReadTextAttribute(headerID, schemeTable[static_cast<size_t>(index)]->entryID, "DataClass",
                            dataClass))
        std::snprintf(scratchText, sizeof scratchText, "%s", dataClass.c_str());
    return scratchText;
}

int TXDataSet::GetNumSchemesofType(unsigned int bits) {
    if (static_cast<int>(schemeTable.size()) < schemeCount)
        return TX_FAIL(TXGeneralError, "DataSet corrupt : %s", txBadEntryText().c_str());
    int count = 0;
    for (int i = 0; i < schemeCount; ++i) {
        const auto& record = schemeTable[static_cast<size_t>(i)];
        if (record != nullptr && (static_cast<unsigned int>(record->typeBits) & bits) != 0)
            ++count;
    }
    return count;
}

char* TXDataSet::GetSchemeNameofType(int n, unsigned int bits) {
    int seen = 0;
    for (int i = 0; i < schemeCount; ++i) {
        TXSchemeInfo_c* record = GetSchemeInfo(i);
        if (record == nullptr)
            continue;
        if ((static_cast<unsigned int>(record->typeBits) & bits) == 0)
            continue;
        if (seen++ == n)
            return record->schemeName.data();
    }
    return nullptr;
}

int TXDataSet::GetModelsRunning(int* flags) {
    int running = 0;
    for (int i = 0; i < schemeCount && i < static_cast<int>(schemeTable.size()); ++i) {
        const auto& record = schemeTable[static_cast<size_t>(i)];
        if (record == nullptr || record->openScheme == nullptr)
            continue;
        const short value = record->openScheme->GetModelRunning();
        if (flags != nullptr)
            flags[i] = value;
        if (value > 0)
            running = 1;
    }
    return running;
}

int TXDataSet::GetModelsRunning(short*, short*, short*) {
    return GetModelsRunning(nullptr);
}

int TXDataSet::PickSchemeFileName(char* buffer, int schemeNumber) {
    if (buffer == nullptr)
        return 0;
    std::string base;
    if (buffer[0] != ' ' && buffer[0] != '\0') {
        base = buffer;
    } else {
        const std::string stored = StoredPath(fileName);
        std::copy(stored.begin(), stored.end(), fileName);
        const char* start = std::strrchr(fileName, '\\');
        base = start != nullptr ? start + 1 : fileName;
        base = base.substr(0, base.find('.'));
        if (base.empty())
            return 0;
    }
    char formed[TX_FILE_NAME_SIZE];
    if (FormatSchemeFileName(formed, fileNameFlags & 1, base.c_str(), schemeNumber, -10, nullptr,
                             formatVersion) != 1)
        return 0;
    std::memcpy(buffer, formed, std::strlen(formed) + 1);
    return 1;
}

int TXDataSet::AddScheme(TXScheme* scheme) {
    if (scheme == nullptr)
        return TX_FAIL(TXInvalidParameter, "User-allocated scheme must not be NULL");
    char file[TX_FILE_NAME_SIZE];
    std::snprintf(file, sizeof file, "%s", scheme->GetFileName());
    return AddScheme(scheme->GetName(), scheme->GetType(), file);
}

int TXDataSet::AddScheme(const char* schemeName, const char* type, char* schemeFileName) {
    if (schemeName == nullptr || type == nullptr)
        return TX_FAIL(TXInvalidParameter, "Scheme Name and Type must be non-null");
    if (IsFloating())
        return TX_FAIL(TXGeneralError, "Not Available for Floating Schemes");
    // The whole entry is made under the lock, after the table has been
    // brought up to date with what other processes entered.
    TXDataSetLockGuard lock(this);
    if (!lock.Held())
        return -1;
    if (schemeCount >= maxSchemes)
        return TX_FAIL(TXMaximumExceeded, "MaxSchemes set to %d", maxSchemes);

    const std::string copy = StoredPath(schemeName);
    const size_t cut = copy.rfind('\\');
    const std::string nameDir = cut == std::string::npos ? ".\\" : copy.substr(0, cut + 1);
    const std::string bare = cut == std::string::npos ? copy : copy.substr(cut + 1);

    // The header row keeps maxNameLength characters of the name, so names
    // that agree in those are one name once the file is read again.
    const size_t kept = static_cast<size_t>(maxNameLength > 0 ? maxNameLength : 0);
    for (int i = 0; i < schemeCount && i < static_cast<int>(schemeTable.size()); ++i) {
        const auto& record = schemeTable[static_cast<size_t>(i)];
        if (record != nullptr && (record->schemeName == bare ||
                                  record->schemeName.substr(0, kept) == bare.substr(0, kept)))
            return TX_FAIL(TXSchemeExists, "Scheme %s", bare.c_str());
    }

    const int number = schemeCount;
    while (static_cast<int>(schemeTable.size()) <= number)
        schemeTable.emplace_back();
    // A record left at this index by an earlier failed entry is replaced.
    if (schemeTable[static_cast<size_t>(number)] != nullptr &&
        schemeTable[static_cast<size_t>(number)]->openScheme != nullptr)
        schemeTable[static_cast<size_t>(number)]->ownsScheme = false;
    schemeTable[static_cast<size_t>(number)] = std::make_unique<TXSchemeInfo_c>();
    TXSchemeInfo_c& record = *schemeTable[static_cast<size_t>(number)];
    record.schemeNumber = number;
    record.schemeName = txTrimTrailingBlanks(bare);

    if (nameDir != ".\\") {
        int pathId = -1;
        if (AddPath(nameDir.c_str(), &pathId) < 0)
            return -1;
        record.basePathID = pathId;
    }
    std::string chosen = " ";
    if (schemeFileName != nullptr) {
        // The name is taken apart as it is written: a file name without a folder lies in the
        // data file's own folder, whatever the current folder is (one the process may not even
        // read).
        std::string file, dir;
        txdataset::splitPath(schemeFileName, dir, file);
        if (dir != ".\\") {
            int pathId = -1;
            if (AddPath(dir.c_str(), &pathId) < 0)
                return -1;
            record.basePathID = pathId;
        } else {
            record.basePathID = 0;
        }
        // The caller's buffer gets the bare file name, which is never longer.
        std::memmove(schemeFileName, file.c_str(), file.size() + 1);
        if (!file.empty())
            chosen = file;
    }
    char picked[TX_FILE_NAME_SIZE];
    std::snprintf(picked, sizeof picked, "%s", chosen.c_str());
    if (chosen.size() >= sizeof picked || PickSchemeFileName(picked, number) != 1)
        return TX_FAIL(TXGeneralError, "Scheme %s", bare.c_str());
    record.fileName = picked;

    {
        TXQuietNetcdf quiet;
        int discretes = 0, grids = 0, particles = 0;
        for (int i = 0; i < number; ++i) {
            const auto& other = schemeTable[static_cast<size_t>(i)];
            if (other == nullptr)
                continue;
            if (other->typeBits & TXDiscreteBit)
                ++discretes;
            else if (other->typeBits & TXGriddedBit)
                ++grids;
            else if (other->typeBits & TXParticleBit)
                ++particles;
        }
        const char* counter = nullptr;
        short value = 0;
        if (std::strcmp(type, "Discrete") == 0) {
            counter = "NumberofDiscretes";
            value = static_cast<short>(discretes);
        } else if (std::strcmp(type, "Gridded") == 0) {
            counter = "NumberofGrids";
            value = static_cast<short>(grids);
        } else if (std::strcmp(type, "Particle") == 0) {
            counter = "NumberofParticles";
            value = static_cast<short>(particles);
        }
        if (counter != nullptr &&
            TXWriteAttribute(headerID, NC_GLOBAL, counter, NC_SHORT, 1, &value) == -1 &&
            formatVersion < 5)
            TX_FAIL(TXNetCDFWriteError, "Write Failed");
    }
    ncerr = 0;

    record.typeBits = TypeBitsOf(type);
    if (record.typeBits == 0)
        return TX_FAIL(TXGeneralError, "SchemeType: %s not recognized.", type);
    if (txWriteTextRow(headerID, schemeNamesVar, number, maxNameLength + 1,
                       record.schemeName.c_str()) == -1)
        return TX_FAIL(TXNetCDFWriteError, "Write Failure");
    record.typeText = txTrimTrailingBlanks(type);
    if (txWriteTextRow(headerID, schemeTypesVar, number, maxNameLength + 1,
                       record.typeText.c_str()) == -1)
        return TX_FAIL(TXNetCDFWriteError, "Write Failure");
    ++schemeCount;
    const short count = schemeCount;
    if (TXWriteAttribute(headerID, NC_GLOBAL, "NumberofSchemes", NC_SHORT, 1, &count) == -1)
        return TX_FAIL(TXNetCDFWriteError, "Write Failure");
    TXFileFlush(headerID);
    return schemeCount - 1;
}

TXScheme* TXDataSet::BuildScheme(TXSchemeInfo_c* record, const char* dataClass, const char* source,
                                 const char* model, int32_t nx, int32_t ny, int32_t nz,
                                 bool (*isKind)(TXScheme*)) {
    const TXSchemeMaker maker = TXGetSchemeMaker(record->typeBits);
    if (maker == nullptr) {
        TX_FAIL(TXConstructorFailed, "Unknown Scheme Type: %s (see Tolix Prog Guide)",
                record->typeText.c_str());
        return nullptr;
    }
    TXScheme* scheme = maker(nx, ny, nz);
    if (scheme == nullptr) {
        TX_FAIL(TXGeneralError, "A call to allocate memory has failed");
        return nullptr;
    }
    // The factory hands the object out as its kind: a maker that builds
    // something else makes no scheme.
    if (!isKind(scheme)) {
        delete scheme;
        TX_FAIL(TXConstructorFailed, "Unknown Scheme Type: %s (see Tolix Prog Guide)",
                record->typeText.c_str());
        return nullptr;
    }
    std::snprintf(scheme->name, sizeof scheme->name, "%s", record->schemeName.c_str());
    std::snprintf(scheme->fileName, sizeof scheme->fileName, "%s", record->fileName.c_str());
    scheme->firstXPoints = nx;
    scheme->firstYPoints = ny;
    scheme->firstZPoints = nz;
    // The record owns the object from here on, so that a scheme that fails
    // half-way is deleted exactly once.
    record->openScheme = scheme;
    record->ownsScheme = true;
    std::string cls = dataClass != nullptr ? dataClass : "";
    std::string src = source != nullptr ? source : "";
    std::string mdl = model != nullptr ? model : "";
    scheme->Create(
        headerID, record->schemeNumber, this, dataClass != nullptr ? cls.data() : nullptr,
        source != nullptr ? src.data() : nullptr, model != nullptr ? mdl.data() : nullptr);
    // A scheme that cannot be made goes with its error stack: its latest error (a file that
    // cannot be created, with the system's reason) is the data set's too, for the caller.
    if (scheme->Is_Valid() != 1 && scheme->err.Is_Err() != 0) {
        char message[TXErrMessageBufferSize] = {};
        int code = 0;
        int netcdfCode = 0;
        scheme->err.GetErr(message, nullptr, &code, &netcdfCode, -1);
        // The code was pushed as a TXErrorCode; the stack hands it out as a number.
        err.AddErr(message, __FILE__, __LINE__, static_cast<TXErrorCode>(code), netcdfCode);
    }
    return txKeepIfValid(*record, scheme);
}

TXDiscrete* TXDataSet::CreateDiscrete(const char* schemeName, char* schemeFileName,
                                      const char* dataClass, int32_t numPoints, const char* source,
                                      const char* model) {
    // Entered and created under one lock, so that no other process sees the
    // scheme before its header entry exists.
    TXDataSetLockGuard lock(this);
    if (!lock.Held())
        return nullptr;
    const int number = AddScheme(schemeName, "Discrete", schemeFileName);
    if (number < 0)
        return nullptr;
    return dynamic_cast<TXDiscrete*>(BuildScheme(schemeTable[static_cast<size_t>(number)].get(),
                                                 dataClass, source, model, numPoints, 1, 1,
                                                 isOfKind<TXDiscrete>));
}

TXParticle* TXDataSet::CreateParticle(const char* schemeName, char* schemeFileName,
                                      const char* dataClass, int32_t numPoints, const char* source,
                                      const char* model) {
    // Entered and created under one lock, so that no other process sees the
    // scheme before its header entry exists.
    TXDataSetLockGuard lock(this);
    if (!lock.Held())
        return nullptr;
    const int number = AddScheme(schemeName, "Particle", schemeFileName);
    if (number < 0)
        return nullptr;
    return dynamic_cast<TXParticle*>(BuildScheme(schemeTable[static_cast<size_t>(number)].get(),
                                                 dataClass, source, model, numPoints, 1, 1,
                                                 isOfKind<TXParticle>));
}

txTIN_c* TXDataSet::CreateTIN(const char* schemeName, char* schemeFileName, const char* dataClass,
                              const char* source, const char* model) {
    // Entered and created under one lock, so that no other process sees the
    // scheme before its header entry exists.
    TXDataSetLockGuard lock(this);
    if (!lock.Held())
        return nullptr;
    const int number = AddScheme(schemeName, "TIN", schemeFileName);
    if (number < 0)
        return nullptr;
    return dynamic_cast<txTIN_c*>(BuildScheme(schemeTable[static_cast<size_t>(number)].get(),
                                              dataClass, source, model, 1, 1, 1,
                                              isOfKind<txTIN_c>));
}

TXGrid* TXDataSet::CreateGrid(const char* schemeName, char* schemeFileName, const char* dataClass,
                              int32_t nx, int32_t ny, int32_t nz, const char* source,
                              const char* model) {
    // Entered and created under one lock, so that no other process sees the
    // scheme before its header entry exists.
    TXDataSetLockGuard lock(this);
    if (!lock.Held())
        return nullptr;
    const int number = AddScheme(schemeName, "Gridded", schemeFileName);
    if (number < 0)
        return nullptr;
    return dynamic_cast<TXGrid*>(BuildScheme(schemeTable[static_cast<size_t>(number)].get(),
                                             dataClass, source, model, nx < 1 ? 1 : nx,
                                             ny < 1 ? 1 : ny, nz < 1 ? 1 : nz, isOfKind<TXGrid>));
}

TXScheme* TXDataSet::CreateDerivedDataset(const char* schemeName, TXScheme* parent,
                                          int fileFromParent, int derivedKind) {
    if (parent == nullptr) {
        TX_FAIL(TXGeneralError, "Parent Dataset for Derived Dataset is NULL");
        return nullptr;
    }
    const std::string derivedName =
        schemeName != nullptr ? schemeName : std::string(parent->GetName()) + "-derived";
    // The whole name, never cut: AddScheme refuses a name too long for a scheme file.
    std::string file = std::string(parent->GetFileName()) + "-drv";
    char* derivedFile = fileFromParent == 1 ? file.data() : nullptr;
    const std::string dataClass = parent->GetDataClass();
    const std::string source = parent->GetSource();
    const std::string model = parent->GetModel();
    int32_t nx = 1, ny = 1, nz = 1;
    if (parent->GetNumPoints(&nx, &ny, &nz) == -1)
        return nullptr;

    TXScheme* scheme = nullptr;
    const std::string type = parent->GetType();
    if (type == "Discrete")
        scheme = CreateDiscrete(derivedName.c_str(), derivedFile, dataClass.c_str(), nx,
                                source.c_str(), model.c_str());
    else if (type == "Gridded")
        scheme = CreateGrid(derivedName.c_str(), derivedFile, dataClass.c_str(), nx, ny, nz,
                            source.c_str(), model.c_str());
    else if (type == "Particle")
        scheme = CreateParticle(derivedName.c_str(), derivedFile, dataClass.c_str(), nx,
                                source.c_str(), model.c_str());
    else if (type == "TIN") {
        // A derived mesh has the layers of its parent's frame 0.
        auto* parentMesh = dynamic_cast<txTIN_c*>(parent);
        scheme = CreateTIN(derivedName.c_str(), derivedFile, dataClass.c_str(), source.c_str(),
                           model.c_str());
        auto* mesh = dynamic_cast<txTIN_c*>(scheme);
        if (mesh != nullptr &&
            (parentMesh == nullptr ||
             mesh->ConfigureTIN(parentMesh->IsTINTimeVariable(), parentMesh->GetNumNodesPerLayer(0),
                                parentMesh->GetNumTrianglesPerLayer(0),
                                parentMesh->GetNumLayers(0)) == -1)) {
            delete scheme; // its destructor detaches it from its record
            TX_FAIL(TXDerivedClassFailed, "Unable to configure the layers of %s",
                    derivedName.c_str());
            return nullptr;
        }
    } else {
        TX_FAIL(TXGeneralError, "SchemeType: %s not recognized.", type.c_str());
        return nullptr;
    }
    if (scheme == nullptr)
        return nullptr;

    // A scheme that could not be made derived is not handed out as if it were.
    int configured = 1;
    if (derivedKind == TXDerivedVariables)
        configured = scheme->ConfigureDatasetAsDerivedVariables(parent);
    else if (derivedKind == TXDerivedOffBaseGrid)
        configured = scheme->ConfigureDatasetAsDerivedOffBaseGrid(parent);
    if (configured != -1 && scheme->Is_Valid() == 1)
        return scheme;
    char reason[TXErrMessageBufferSize] = {};
    scheme->err.GetErr(reason, nullptr, nullptr, nullptr, -1);
    delete scheme; // its destructor detaches it from its record
    TX_FAIL(TXDerivedClassFailed, "Unable to make %s derived: %s", derivedName.c_str(), reason);
    return nullptr;
}

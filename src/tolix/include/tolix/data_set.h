#pragma once

// TXDataSet: the library's handle on one Tolix data file.  It keeps the
// header file open for its whole life, holds the path table and the scheme
// table in memory, and owns the error stack on which every data-set
// operation reports.  Operations return 1 (or an id) for success and -1 (or
// null) for failure.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tolix/error_stack.h"
#include "tolix/file_lock.h"
#include "tolix/markers.h"

class TXScheme;
class TXHeaderSnapshot;
class TXDiscrete;
class TXGrid;
class TXParticle;
class txTIN_c;

// Type bits of the scheme kinds.
enum TXSchemeTypeBits {
    TXGriddedBit = 1,
    TXDiscreteBit = 2,
    TXParticleBit = 4,
    TXMeshBit = 8,
    TXTINBit = 0x10
};

// Format version that this library writes into new header files.
inline constexpr int TXLibraryFormatVersion = 2307;

// One scheme's record in the data set's scheme table.
class TXSchemeInfo_c {
public:
    TXSchemeInfo_c() = default;
    // Deletes the open scheme object when the data set built it itself.
    virtual ~TXSchemeInfo_c();
    TXSchemeInfo_c(const TXSchemeInfo_c&) = delete;
    TXSchemeInfo_c& operator=(const TXSchemeInfo_c&) = delete;

    std::string schemeName; // as entered, trailing blanks removed
    std::string typeText;   // "Gridded", "Discrete", "Particle", "Mesh" or "TIN"
    std::string fileName;   // base of the scheme's file names, no directory
    std::string entryName;  // name of the header entry variable ("Scheme-%d")
    int schemeNumber = -1;  // index in the table
    int entryID = -1;       // netCDF id of the header entry variable
    TXScheme* openScheme = nullptr;
    bool ownsScheme = false; // the data set built the open scheme and deletes it
    int typeBits = 0;
    int basePathID = -1;  // path holding the scheme's base file; -1 none chosen
    int derivedFlag = -1; // -1 not read yet; 0 not derived
    std::string parentDataFileName;
    std::string parentDataSetName;
};

// One storage path with its space budget in kilobytes.
class TXPathInfo_c {
public:
    TXPathInfo_c() = default;
    virtual ~TXPathInfo_c() = default;

    std::string path; // '\' separators, ending with '\'
    float maxSpace = TXNoLimit;
    float spaceUsed = -1.0f; // not known yet
};

// What ReadLink expects to find at a path.
enum TXLinkKind : int {
    TXLinkNewFile = 0, // nothing yet: a file to be created
    TXLinkFile = 1,    // an existing file
    TXLinkFolder = 2,  // an existing directory
};

// How CreateDerivedDataset makes a scheme derived from its parent.
enum TXDerivedKind : int {
    TXDerivedVariables = 1,   // derived variables on the parent's grid
    TXDerivedOffBaseGrid = 2, // a grid of its own derived from the parent's
};

class TXDataSet {
public:
    // An empty, not valid object.
    TXDataSet();
    // Creates a header file with the default limits.
    TXDataSet(const char* name, const char* date, const char* organization, int overwrite);
    // Creates a header file with these limits.
    TXDataSet(const char* name, const char* date, const char* organization, int maxSchemes,
              int maxPaths, int maxVariables, int maxVectors, int maxPathName, int maxNameLength,
              int overwrite);
    // Opens an existing data file (modes: 0 read, 1 write, 2 read an existing
    // file, 4 create anew, 8 write).
    TXDataSet(const char* name, int mode);
    virtual ~TXDataSet();
    TXDataSet(const TXDataSet&) = delete;
    TXDataSet& operator=(const TXDataSet&) = delete;

    virtual int MoveDataSet(char*, char*) { return -1; }
    virtual int ErrorHandler(const char* message, const char* file, int32_t line, TXErrorCode code);
    virtual int ErrorHandler(const char* message, int origin, TXErrorCode code);

    // Creating and opening.
    int CreateDataSet(const char* name, const char* date, const char* organization, int maxSchemes,
                      int maxPaths, int maxVariables, int maxVectors, int maxPathName,
                      int maxNameLength, int overwrite);
    int Open(const char* name, int mode);
    int OpenDataSet(const char* name, int mode);
    int Is_Valid() const { return headerID >= 0 ? 1 : -1; }
    int UnableToCreate(const char* reason);
    int UnableToOpen(const char* reason);
    int InvalidateDataSet();

    // Accessors.
    int ChangeTitle(const char* name) { return ChangeName(name); }
    char* GetName() { return name.data(); }
    char* GetTitle() { return name.data(); }
    char* GetDataSetFileName() { return fileName; }
    char* GetFileName() { return fileName; }
    char* GetTxkaFileName() { return fileName; }
    char* GetCurrentPath() { return directory; }
    char* GetDescription() { return description.data(); }
    char* GetCreationDate() { return creationDate.data(); }
    char* GetCreator() { return organization.data(); }
    char* GetOrganizationName() { return organization.data(); }
    int GetNumPaths() const { return pathCount; }
    short GetNumSchemes() const { return schemeCount; }
    int GetPathID(const char* path);
    int GetTxkaID() const { return headerID; }
    int GetWriteFlag() const { return writeFlag; }
    int GetMemOption() const { return 2; }
    int SetMemOption(int) { return 1; }
    int GetMaxEntryLength() const { return maxNameLength; }
    int GetMaxPathLength() const { return maxPathName; }
    int GetFileVersionNumber() const { return formatVersion; }
    int GetLibVersionNumber() const { return TXLibraryFormatVersion; }
    int IsLongFileName() const { return (fileNameFlags & 1) != 0 ? 1 : 0; }
    // The bit of the data set's kind that makes it floating: a frame around one scheme file.
    static constexpr int FloatingBit = 2;
    int IsFloating() const { return (kind & FloatingBit) != 0 ? 1 : 0; }

    // Header attributes and new paths.
    int ChangeName(const char* newName);
    int ChangeDate(const char* date);
    int ChangeOrganization(const char* newOrganization);
    double GetCreateDate();
    int AddPath(const char* path, int* pathId);
    int AddPath(const char* path, float maxKB, int* pathId);
    int AddPath(const char* path);

    // Paths and path space.
    float GetPathSizeUsed(int pathId);
    float GetMaxPathSize(int pathId);
    int SetMaxPathSize(int pathId, float maxKB);
    int UpdatePathSizeUsed(int pathId, float addKB);
    int ChangePath(const char* oldPath, const char* newPath);
    int ChangePath(short pathId, const char* newPath);
    // The path's text; a relative path is given in the data file's folder.
    // The text stays valid until the next call.
    char* GetPath(int pathId);
    int IsPathAbsolute(char* path);
    int GetBasePathID(int schemeNumber);
    void LockThisProcess() { ++processLockCount; }
    void UnlockThisProcess();
    int IsLockedByThisProcess() const { return processLockCount; }

    // Scheme entries in the header.
    int InitializeScheme(const char* entryName, const char* schemeName, const char* schemeFileName,
                         const char* schemeType, const char* dataClass, const char* source,
                         const char* model, const char* schemeDescription, short numDimensions,
                         double timeBase, const char* coordSystem, const char* coordUnits,
                         double xBase, double yBase, double zBase, short maxMinPathId,
                         short totalFiles, int32_t totalFrames, int32_t lastFrameWritten,
                         short numClocks, short numPntAtts, short numGlobals, short numGenerics,
                         short numSubstances, short numScalars, short numVectors,
                         short locationFlag, float scalarFill, short recordLock,
                         double lastUpdateTime, const int32_t* xPoints, const int32_t* yPoints,
                         const int32_t* zPoints, const double* timeStamps,
                         const int32_t* fileNumbers, const short* internalFrames,
                         const short* pathIds);
    int InitializeSchemeInfo(int index);
    char* GetSchemePrefix(int index, const char* typeText, int version);
    int GetSchemeID(const char* schemeName);
    int RemoveDeadSchemeInfo(int index);
    int MarkDeadScheme(int index, const char* schemeName);

    // Scheme table and factories.
    int GetNumSchemesofType(unsigned int bits);
    int GetNumGridSchemes() { return GetNumSchemesofType(TXGriddedBit); }
    int GetNumDiscSchemes() { return GetNumSchemesofType(TXDiscreteBit); }
    int GetNumPartSchemes() { return GetNumSchemesofType(TXParticleBit); }
    TXSchemeInfo_c* GetSchemeInfo(int index);
    char* GetSchemeName(int index);
    char* GetSchemeType(int index);
    char* GetSchemeFileName(int index);
    char* GetSchemeClass(int index);
    char* GetSchemeNameofType(int n, unsigned int bits);
    char* GetGridName(int n) { return GetSchemeNameofType(n, TXGriddedBit); }
    char* GetDiscName(int n) { return GetSchemeNameofType(n, TXDiscreteBit); }
    char* GetPartName(int n) { return GetSchemeNameofType(n, TXParticleBit); }
    int GetModelsRunning(int* flags);
    int GetModelsRunning(short* a, short* b, short* c);
    int PickSchemeFileName(char* buffer, int schemeNumber);
    // Factories: the new scheme object as its kind, open for writing and owned
    // by the data set, or null.  The kinds' objects come from their registered
    // makers; a maker whose object is not of the kind fails the factory.
    TXDiscrete* CreateDiscrete(const char* name, char* schemeFileName, const char* dataClass,
                               int32_t numPoints, const char* source, const char* model);
    txTIN_c* CreateTIN(const char* name, char* schemeFileName, const char* dataClass,
                       const char* source, const char* model);
    TXGrid* CreateGrid(const char* name, char* schemeFileName, const char* dataClass, int32_t nx,
                       int32_t ny, int32_t nz, const char* source, const char* model);
    TXParticle* CreateParticle(const char* name, char* schemeFileName, const char* dataClass,
                               int32_t numPoints, const char* source, const char* model);
    // derivedKind: a TXDerivedKind.
    TXScheme* CreateDerivedDataset(const char* name, TXScheme* parent, int fileFromParent,
                                   int derivedKind);

    // Opening and renaming schemes.
    int OpenScheme(const char* schemeName, TXScheme* scheme, int mode);
    int OpenScheme(int schemeNumber, TXScheme* scheme, int mode);
    TXScheme* OpenScheme(const char* schemeName, int mode);
    TXScheme* OpenScheme(int schemeNumber, int mode);
    TXScheme* OpenDiscrete(const char* schemeName);
    TXScheme* OpenGrid(const char* schemeName);
    TXScheme* OpenMesh(const char* schemeName);
    TXScheme* OpenParticle(const char* schemeName);
    int ChangeSchemeName(const char* oldName, const char* newName);
    int ChangeSchemeName(short schemeNumber, const char* newName);
    int ChangeSchemeFileName(short schemeNumber, const char* newFileName, int record);

    // Removing a scheme.
    int RemoveScheme(const char* schemeName);
    int RemoveScheme(int schemeNumber);
    int DecrementName(const char* oldName, char* out);

    // Data file maintenance.
    int MakeBackup();
    int RemoveBackup();
    int RestoreBackup();
    int ReOpenDS(int mode);
    int Sync();
    int RenameDataSetFile(const char* newName);
    int ChangeFileNameFormat(int longNames);
    int SetVL(int level);
    int Describe(const char* text, int append);
    int GetDataSetParameters(int* maxSchemesOut, int* maxPathsOut, int* maxVariablesOut,
                             int* maxVectorsOut, int* maxPathNameOut, int* maxNameLengthOut);
    // out needs room for the directory and the header file name (527 bytes).
    void GetFullCurrentPath(char* out);

    // Locating files: the data file's folder first, then firstFolder, then
    // the paths.  outFullName receives the path found whole.
    int FindFile(const char* fileToFind, int report, const char* extension, const char* firstFolder,
                 int useDataDir, std::string* outFullName, int* outPathId);
    // The same into ScratchTextSize bytes: a path found that does not fit is
    // refused with the reason rather than cut.
    int FindFile(const char* fileToFind, int report, const char* extension, const char* firstFolder,
                 int useDataDir, char* outFullName, int* outPathId);

    // Scheme name lists of the header (format versions 5 and below).
    int WriteSchemeVariableLists(int schemeNumber, int nGlobals, const char* globals, int nClocks,
                                 const char* clocks, int nPntAtts, const char* pntAtts,
                                 int nGenerics, const char* generics, int nSubstances,
                                 const char* substances, int nVectors, const char* vectors,
                                 int nScalars, const char* scalars);

    TXErr err;

    // Sizes of the fixed text fields, terminators included.
    static constexpr int FileNameSize = 268;
    static constexpr int DirectorySize = 259;
    static constexpr int MessageSize = 80;
    static constexpr int ScratchTextSize = 789;

protected:
    friend class TXScheme;
    friend class TXFileLock;

    int InitializeObject();
    int OpenTolixFile();
    int OpenSchemeFile(const std::string& schemeFilePath);
    int DetermineSchemeFileType(std::string& typeOut);
    // kind: a TXLinkKind.  outFile and outDir need FileNameSize and DirectorySize bytes.
    int ReadLink(const char* path, int kind, int report, char* outFile, char* outDir);
    int ReadLinkParts(const char* path, int kind, int report, std::string* outFile,
                      std::string* outDir);
    int AddScheme(const char* schemeName, const char* type, char* schemeFileName);
    int AddScheme(TXScheme* scheme);

    // Forgets a scheme object that is being destroyed, wherever a record
    // holds it.
    void DetachScheme(TXScheme* scheme);
    // Brings the in-memory view up to date with the header on disk when this
    // process takes the outermost lock, so that changes another process made
    // under its lock are neither lost nor overwritten.
    int RefreshFromHeader();
    // Has every open scheme read through the header this data set has open
    // (headerID), or through none while it has none.
    void LendHeaderToSchemes();
    // Remembers what the header file holds as this process releases the
    // lock, so that the next lock reopens it only when another process has
    // changed it since.
    void SnapshotHeader();
    // Lets netCDF's handle on the header go; one whose write failed goes without netCDF writing
    // its copy of the header, which the failed write left unsure.
    void LetHeaderGo();
    // Opens the header anew for writing in place of the handle held, for every open scheme too;
    // 1, or -1 (the data set is then no longer valid).
    int ReopenHeader();
    // A writer's header handle after a write into the header failed is opened anew, before
    // anything else reads or writes through it; 1 when nothing failed or it was reopened.
    int RenewHeaderAfterFailedWrite();
    // Closes the lock file this process made and holds, which lets its lock
    // go; the file itself is removed by the lock that releases it.
    void ReleaseLockFile();
    // Holds the writer's lock on the file at the path (made when missing and
    // `creating`), so that no other data set writes it meanwhile.  1 when held
    // or when the file cannot be opened (opening it for writing then tells
    // why); -1, with the refusal naming the writer on the error stack, when
    // another data set, of this process or another, holds it.
    int HoldForWriting(const std::string& nativePath, bool creating);
    // Full path of the header file as stored ('\' separators).
    std::string HeaderPath() const;
    // Why the header file, as it is on disk, lacks values its header promises
    // ("<path> is cut short: ..."); empty when it holds them all.
    std::string HeaderCutShort() const;
    // Why the header, whole as it is, cannot be what this library wrote: a format tag (TXKA) of no
    // format it reads, or entries of more or fewer schemes than NumberofSchemes counts ("<path>
    // is damaged: ..."); empty when neither. `schemes` is the count the header states.
    std::string HeaderDamage(int schemes) const;
    // "<path> is damaged: <what>", the header file's path as the file system names it.
    std::string HeaderDamaged(const std::string& what) const;

private:
    // What one reading of the header file saw of other processes: whether another process kept
    // the data set's lock through a whole wait (a writer stopped as it changed the header: the
    // reading then ends, and `keptBy` tells who keeps it), and whether the header changed while
    // it was read.  A reading that saw neither read one state of the file.
    struct HeaderRead {
        bool snapshotTaken = false;
        bool lockHeld = false;
        bool changed = false;
        // Readings made in a row, this one the last, each changed under the reader.
        int readings = 1;
        std::string lockFile;
        std::shared_ptr<TXFileLock> keptBy;
        bool Settled() const { return !lockHeld && !changed; }
    };
    // The readings a reader makes of a header that other processes keep changing under it: a
    // reading whose header changed is made again, and the reader gives up only once it has
    // read it three times and for a second, so that a writer's changes that come faster than
    // a busy reader reads never keep it out for long.
    class HeaderReadings {
    public:
        HeaderReadings() : began(std::chrono::steady_clock::now()) {}
        // Counts a reading that did not settle into `read`; false once the reader gives up.
        bool Another(HeaderRead& read) {
            read.readings = ++made;
            return made < 3 || std::chrono::steady_clock::now() - began < std::chrono::seconds(1);
        }

    private:
        std::chrono::steady_clock::time_point began;
        int made = 0;
    };
    // Begins a reading of the header for a reader: waits while another process holds the lock,
    // and remembers what the header holds.  A lock kept through the wait ends the reading there
    // (lockHeld).
    HeaderRead BeginHeaderRead(const std::string& nativePath);
    // Ends it once the header is opened: waits again while another process holds the lock,
    // and looks whether the header changed meanwhile.
    void EndHeaderRead(const std::string& nativePath, HeaderRead& read);
    // Opens the header for reading once, as one reading; -1 when netCDF cannot open it or the
    // reading did not settle.
    int OpenHeaderToRead(const std::string& nativePath, HeaderRead& read);
    // Opens the header file and reads it (OpenTolixFile or OpenSchemeFile); 1, or -1.  With
    // `parse`, a reading begun before: the header is parsed as one state of the file, or the
    // open ends (-1) with `parse` unsettled.
    int ReadHeaderFile(const std::string& fullName, int mode, HeaderRead* parse = nullptr);
    // Whether what was read through the open header since it was opened (the values of its
    // variables: tables, rows) is of the file as it was opened: once no other process holds the
    // lock (waiting for it as a reader does), the header file lays its variables out as it did.
    // `check.changed` when they moved; `check.lockHeld` when another process kept the lock.
    void CheckReadsThroughHeader(HeaderRead& check);
    // Runs `read`, a read of variable values through the open header, for a reader so that what
    // it reads is of one layout of the file: a read while another process moved the variables
    // (a header that grew) is forgotten with what it put on `errors`, and made again through
    // the header opened anew.  `read`'s result; -1, told on `errors`, when the header kept
    // moving or another process kept its lock.
    int ReadThroughHeader(TXErr& errors, const std::function<int()>& read);
    // Tells on the data set's error stack why a reader gave up on the header: `what` failed,
    // the reason the reading saw, and, when another process kept the lock, who keeps it as the
    // latest error text (which keeps 80 characters).  -1.
    int FailReading(const std::string& what, const HeaderRead& read);
    // Why a header that other processes kept changing could not be read.
    static std::string BeingWrittenReason(const HeaderRead& read);
    // Opens the header anew for Sync where it changed, as one reading for a reader.
    int ReopenHeaderToSync(const std::string& nativePath, HeaderRead& read);

    // Closes every scheme (deleting those the data set built, detaching the
    // others), empties the tables and closes the header.
    void CloseAll();
    int Report(const char* file, int line, TXErrorCode code, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    int WriteGlobalText(const char* attribute, const std::string& text, bool enterDefine);
    int FindSchemeByName(const char* schemeName);
    int TypeBitsOf(const char* typeText) const;
    // Builds the scheme of a record with its type's maker and creates it;
    // null when the maker's object fails `isKind` or the creation fails.
    TXScheme* BuildScheme(TXSchemeInfo_c* record, const char* dataClass, const char* source,
                          const char* model, int32_t nx, int32_t ny, int32_t nz,
                          bool (*isKind)(TXScheme*));
    int ReadPaths(int from);
    int RebuildHeaderWithout(int schemeNumber, const std::string& newPath);
    // Reads the scheme table anew from the header; open scheme objects
    // follow their scheme by name.
    int RebuildSchemeTable(short schemes);
    // Takes an object the data set built out of its record without deleting
    // it under a client that may still hold it; it is no longer valid.
    void RetireScheme(TXScheme* scheme);

    std::string name;
    char fileName[FileNameSize] = {};
    std::string description;
    std::string creationDate;
    std::string organization;
    short pathCount = 0;
    short schemeCount = 0;
    char messageText[MessageSize] = {};
    char scratchText[ScratchTextSize] = {};
    std::string composedPath; // the last relative path GetPath gave in the data file's folder
    char directory[DirectorySize] = {};
    int headerID = -1;
    int schemeTypesVar = -1;
    int schemeNamesVar = -1;
    int pathsVar = -1;
    int pathSpaceUsedVar = -1;
    int pathSpaceMaxVar = -1;
    int writeFlag = 0;
    short processLockCount = 0;
    // The lock file this process made and holds (its descriptor keeps the
    // operating system's lock on it), and its path; -1 while none.
    int heldLockFile = -1;
    std::string heldLockFileName;
    // Held while the data set is open for writing.
    TXWriterLock writerLock;
    std::vector<std::unique_ptr<TXSchemeInfo_c>> schemeTable;
    std::vector<std::unique_ptr<TXPathInfo_c>> pathTable;
    // Objects the data set built whose record no longer holds them; they are
    // deleted with the data set unless their client deletes them first.
    std::vector<TXScheme*> retiredSchemes;
    std::unique_ptr<TXHeaderSnapshot> headerSnapshot;
    // What the header file held when it was last opened for reading.
    std::unique_ptr<TXHeaderSnapshot> syncSnapshot;
    int fileNameFlags = 1;
    int kind = 0; // FloatingBit: floating data set around one scheme file
    int timeStepsDim = -1;
    int maxSchemesDim = -1;
    int maxPathsDim = -1;
    int maxVariablesDim = -1;
    int maxVectorsDim = -1;
    int maxPathNameDim = -1;
    int maxNameLengthDim = -1;
    int maxNameLength = 0;
    int maxPathName = 0;
    int maxVariables = 0;
    int maxVectors = 0;
    int maxSchemes = 0;
    int maxPaths = 0;
    short formatVersion = -1;
};

// The data set under the flat interface's data-file vocabulary.
class txDataFile_c : public TXDataSet {
public:
    txDataFile_c() = default;
    txDataFile_c(const char* name, int mode) : TXDataSet(name, mode) {}
    txDataFile_c(const char* name, const char* date, const char* organization, int maxSchemes,
                 int maxPaths, int maxVariables, int maxVectors, int maxPathName, int maxNameLength,
                 int overwrite)
        : TXDataSet(name, date, organization, maxSchemes, maxPaths, maxVariables, maxVectors,
                    maxPathName, maxNameLength, overwrite) {}
    ~txDataFile_c() override = default;

    int Create(const char* name, const char* date, const char* organization, int maxSchemes,
               int maxPaths, int maxVariables, int maxVectors, int maxPathName, int maxNameLength,
               int overwrite) {
        return CreateDataSet(name, date, organization, maxSchemes, maxPaths, maxVariables,
                             maxVectors, maxPathName, maxNameLength, overwrite);
    }
    int Create(const char* name, const char* organization, int overwrite) {
        return CreateDataSet(name, nullptr, organization, 32, 16, 100, 30, 128, 64, overwrite);
    }
    int GetMaxParameters(int* maxSchemes, int* maxPaths, int* maxVariables, int* maxVectors,
                         int* maxPathName, int* maxNameLength) {
        return GetDataSetParameters(maxSchemes, maxPaths, maxVariables, maxVectors, maxPathName,
                                    maxNameLength);
    }
    int RenameFile(const char* newName) { return RenameDataSetFile(newName); }
    char* GetDataSetTitle(int index) { return GetSchemeName(index); }
    char* GetDataSetType(int index) { return GetSchemeType(index); }
    char* GetDataSetFileName(int index) { return GetSchemeFileName(index); }
    char* GetDataSetClass(int index) { return GetSchemeClass(index); }
    short GetNumDataSets() const { return GetNumSchemes(); }
    using TXDataSet::GetDataSetFileName;
    int RemoveDataSet(int index) { return RemoveScheme(index); }
    int RemoveDataSet(const char* schemeName) { return RemoveScheme(schemeName); }
    // A data file's data sets are its schemes: these open one of them.
    TXScheme* OpenDataSet(const char* schemeName, int mode) { return OpenScheme(schemeName, mode); }
    TXScheme* OpenDataSet(int index, int mode) { return OpenScheme(index, mode); }
};

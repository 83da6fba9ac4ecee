/*
 * Opens data sets from header files that are intact, missing, damaged or of another kind, and
 * checks the validity, contents and error text that TXDataSet reports. The damage tests share one
 * path: a small data file is built and closed, then changed through the netCDF C API, then opened
 * again. The expected counts and names in those tests depend on what the building helper writes,
 * two schemes and two paths. A header either opens with its known content or leaves Is_Valid at -1
 * with an exact message on the error stack.
 */
#include <gtest/gtest.h>
#include <netcdf.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data_file_fixture.h"
#include "tolix/data_set.h"
#include "tolix/scheme.h"
#include "tolix/tolixc.h"

namespace {

using OpenDataSet = DataFileFixture;

// A data file with one gridded and one discrete scheme and a second path.
void buildDataFile(const std::string& name, const std::string& folder) {
    // The data set is a local object, so it is gone when this function returns and the caller can
    // reopen or alter the file. A failed ASSERT leaves this function but not the calling test.
    TXDataSet dataSet(name.c_str(), nullptr, "Org", 0);
    ASSERT_EQ(dataSet.Is_Valid(), 1);
    // The data set already has a path of its own, so this one gets index 1 and the tests expect
    // GetNumPaths to be 2.
    ASSERT_EQ(dataSet.AddPath(folder.c_str()), 1);
    ASSERT_NE(dataSet.CreateGrid("ozone", nullptr, "Air", 10, 20, 5, "src", "mdl"), nullptr)
        << DataFileFixture::latestMessage(dataSet.err);
    // Created second, so this scheme has index 1 and the header entry Scheme-1. The null arguments
    // matter too: with no class given, GetSchemeClass(1) is expected to answer "Unknown
    // DataClass".
    ASSERT_NE(dataSet.CreateDiscrete("stations", nullptr, nullptr, 7, nullptr, nullptr), nullptr);
}

TEST_F(OpenDataSet, EveryModeReadsTheHeaderBack) {
    std::filesystem::create_directories(path("more"));
    buildDataFile(path("run"), path("more"));
    // Modes 1 and 8 must give a writable data set, 0 and 2 a read-only one. Mode 3 is not accepted
    // as a flag, yet the data set still opens, read-only and with a message on its error stack.
    const struct {
        int mode;
        int writeFlag;
        bool readFlagError;
    } cases[] = {{0, 0, false}, {1, 1, false}, {2, 0, false}, {8, 1, false}, {3, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Modes 0 and 1 are tried with the full file name and the others with the bare name "run";
        // GetName must answer "run.TLX" for both forms.
        TXDataSet dataSet(path(c.mode == 0 || c.mode == 1 ? "run.TLX" : "run").c_str(), c.mode);
        ASSERT_EQ(dataSet.Is_Valid(), 1) << latestMessage(dataSet.err);
        EXPECT_EQ(dataSet.GetWriteFlag(), c.writeFlag);
        // An entry on the error stack does not make a data set invalid: with mode 3, Is_Valid is 1
        // while Is_Err is 1 as well.
        EXPECT_EQ(dataSet.err.Is_Err(), c.readFlagError ? 1 : 0);
        if (c.readFlagError) {
            EXPECT_EQ(latestMessage(dataSet.err), "Read/Write flag");
            EXPECT_EQ(latestCode(dataSet.err), 7);
        }
        EXPECT_EQ(dataSet.GetFileVersionNumber(), 7);
        EXPECT_EQ(dataSet.GetLibVersionNumber(), 2307);
        EXPECT_STREQ(dataSet.GetName(), "run.TLX");
        EXPECT_STREQ(dataSet.GetOrganizationName(), "Org");
        EXPECT_EQ(dataSet.GetNumPaths(), 2);
        EXPECT_EQ(dataSet.GetNumSchemes(), 2);
        EXPECT_STREQ(dataSet.GetSchemeName(0), "ozone");
        EXPECT_STREQ(dataSet.GetSchemeType(0), "Gridded");
        EXPECT_STREQ(dataSet.GetSchemeName(1), "stations");
        EXPECT_STREQ(dataSet.GetSchemeType(1), "Discrete");
        EXPECT_STREQ(dataSet.GetSchemeFileName(0), "run.1"); // numbered from 1
        EXPECT_STREQ(dataSet.GetSchemeClass(0), "Air");
        EXPECT_STREQ(dataSet.GetSchemeClass(1), "Unknown DataClass");
        // Entry names count from 0 while scheme file names count from 1, so scheme 1 has the entry
        // "Scheme-1" but the file "run.2".
        EXPECT_EQ(dataSet.GetSchemeInfo(1)->entryName, "Scheme-1");
        EXPECT_GE(dataSet.GetSchemeInfo(1)->entryID, 0);
        EXPECT_EQ(dataSet.GetSchemeInfo(1)->derivedFlag, 0);
        EXPECT_EQ(dataSet.GetNumGridSchemes(), 1);
        // The argument 3 takes in both the gridded and the discrete scheme, where
        // GetNumGridSchemes counts just the first.
        EXPECT_EQ(dataSet.GetNumSchemesofType(3), 2);
        const std::string morePath = std::string(dataSet.GetPath(1));
        // The stored path ends in a backslash whatever the platform's own separator is. The lookup
        // below therefore uses the text GetPath returned, not the folder name that was passed to
        // AddPath.
        EXPECT_EQ(morePath.back(), '\\');
        EXPECT_EQ(dataSet.GetPathID(morePath.c_str()), 1);
    }
}

TEST_F(OpenDataSet, SchemeEntriesAppearInTheHeader) {
    std::filesystem::create_directories(path("more"));
    buildDataFile(path("run"), path("more"));
    // The expected lines are matched as ncdump prints them, so tabs and suffixes count: one tab
    // opens a variable, two tabs an attribute, "\t\t:" a global attribute, and the "s" after a
    // number marks a short.
    const std::string header = ncdumpHeader(path("run.TLX"));
    for (const char* line :
         {"\tchar Scheme-0(MaxNameLength) ;", "\t\tScheme-0:SchemeName = \"ozone\" ;",
          "\t\tScheme-0:SchemeType = \"Gridded\" ;", "\t\tScheme-0:DataClass = \"Air\" ;",
          "\t\tScheme-0:NumberofDimensions = 3s ;", "\t\tScheme-0:TotalFrames = 0 ;",
          "\tdouble Scheme-0--TimeStamp(TimeSteps) ;",
          "\tshort Scheme-0--InternalFrameNo(TimeSteps) ;", "\tint Scheme-0--FileNo(TimeSteps) ;",
          "\tshort Scheme-0--PathidList(TimeSteps) ;",
          "\tdouble Scheme-0--VarUpdateRecord(TimeSteps, MaxVariables) ;",
          "\t\tScheme-0--VarUpdateRecord:_FillValue = 0. ;",
          "\tint Scheme-0--NumZPoints(TimeSteps) ;", "\tchar Scheme-1(MaxNameLength) ;",
          "\tint Scheme-1--NumXPoints(TimeSteps) ;", "\t\t:NumberofSchemes = 2s ;",
          "\t\t:NumberofPaths = 2s ;", "\t\t:NumberofGrids = 0s ;",
          "\t\t:NumberofDiscretes = 0s ;"})
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
    // A point scheme has one dimension: no Y or Z counts.
    EXPECT_EQ(header.find("Scheme-1--NumYPoints"), std::string::npos);
    EXPECT_EQ(header.find("Scheme-0--VectorList"), std::string::npos);

    // A second reader, independent of the library, checks the same header. Automatic masking is
    // turned off so that the names come back as plain character arrays, and trailing null
    // characters are stripped from the attributes before printing.
    const std::string python =
        runPython("import netCDF4\n"
                  "d = netCDF4.Dataset('" +
                  path("run.TLX") +
                  "')\n"
                  "d.set_auto_mask(False)\n"
                  "names = netCDF4.chartostring(d.variables['SchemeNames'][:])\n"
                  "print(list(names[:3]))\n"
                  "print(d.variables['Scheme-0'].getncattr('SchemeModel').rstrip('\\x00'))\n"
                  "print(d.variables['Scheme-1'].getncattr('FileName').rstrip('\\x00'))\n"
                  "print(d.getncattr('NumberofSchemes'))\n");
    // The third name is empty because the name table has more rows than there are schemes.
    EXPECT_EQ(python, "['ozone', 'stations', '']\nmdl\nrun.2\n2\n");
}

TEST_F(OpenDataSet, ModeFourCreatesAnew) {
    {
        // The inner block destroys the first data set before the same name is opened again.
        TXDataSet first(path("anew").c_str(), nullptr, "first", 0);
        ASSERT_NE(first.CreateGrid("g", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    }
    // Mode 4 starts over even though the file exists: the scheme "g" is gone, and the organization
    // is the default one rather than "first".
    TXDataSet dataSet(path("anew").c_str(), 4);
    ASSERT_EQ(dataSet.Is_Valid(), 1);
    EXPECT_EQ(dataSet.GetNumSchemes(), 0);
    EXPECT_STREQ(dataSet.GetOrganizationName(), "Default-Organization");
    EXPECT_EQ(dataSet.GetWriteFlag(), 1);
}

TEST_F(OpenDataSet, MissingFilesAndBadInput) {
    // A missing file gives code 44 in mode 2 and in mode 0, but with different texts: "Unable to
    // open Datafile: " here and "Unable to locate DataSet: " for mode 0 further down.
    TXDataSet missing(path("nothing").c_str(), 2);
    EXPECT_EQ(missing.Is_Valid(), -1);
    EXPECT_EQ(latestCode(missing.err), 44);
    EXPECT_EQ(latestMessage(missing.err).find("Unable to open Datafile: "), 0u);
    // The error stack keeps the path whole, however long the folder it lies in.
    EXPECT_NE(latestMessage(missing.err).find(path("nothing")), std::string::npos);

    // A null name has the same code 7 as the wrong read/write flag in the mode test, but here the
    // data set is unusable. The code alone does not tell whether the open succeeded.
    TXDataSet unnamed(nullptr, 0);
    EXPECT_EQ(unnamed.Is_Valid(), -1);
    EXPECT_EQ(latestMessage(unnamed.err), "DSName may not be NULL");
    EXPECT_EQ(latestCode(unnamed.err), 7);

    TXDataSet nowhere(path("nothing").c_str(), 0);
    EXPECT_EQ(latestCode(nowhere.err), 44);
    EXPECT_EQ(latestMessage(nowhere.err).rfind("Unable to locate DataSet: ", 0), 0u);

    // A name of 900 characters must end in an orderly refusal, with neither a valid data set nor a
    // usable id.
    const std::string longName(900, 'x');
    TXDataSet tooLong(longName.c_str(), 1);
    EXPECT_EQ(tooLong.Is_Valid(), -1);
    EXPECT_EQ(tooLong.GetTxkaID(), -1);

    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the open below reads the file. The file exists but is not netCDF, which gives code 21
    // instead of the 44 of a missing file.
    std::ofstream(path("notes.TLX")) << "plain text, not netCDF\n";
    TXDataSet text(path("notes").c_str(), 2);
    EXPECT_EQ(text.Is_Valid(), -1);
    EXPECT_EQ(latestCode(text.err), 21);
    EXPECT_EQ(latestMessage(text.err).rfind("Unable to Open DataSet, Cannot Open file", 0), 0u);
}

// A netCDF file with the given global attributes and dimensions.
void writeNetcdf(const std::string& file,
                 std::initializer_list<std::pair<const char*, size_t>> dims,
                 std::initializer_list<std::pair<const char*, const char*>> texts, int txka) {
    int ncid, id;
    // A newly created netCDF file is in define mode, so dimensions and attributes can be added at
    // once; nc_close ends that mode.
    ASSERT_EQ(nc_create(file.c_str(), NC_CLOBBER, &ncid), NC_NOERR);
    // A length of 0 equals NC_UNLIMITED, so {"TimeSteps", 0} makes a record dimension and not an
    // empty one.
    for (const auto& [name, length] : dims)
        nc_def_dim(ncid, name, length, &id);
    // The extra character stores the terminating null as part of the attribute.
    for (const auto& [name, text] : texts)
        nc_put_att_text(ncid, NC_GLOBAL, name, std::strlen(text) + 1, text);
    // A txka of 0 means that the attribute is left out, which is how the plain netCDF case gets a
    // file without a format tag.
    if (txka != 0) {
        const short value = static_cast<short>(txka);
        nc_put_att_short(ncid, NC_GLOBAL, "TXKA", NC_SHORT, 1, &value);
    }
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

TEST_F(OpenDataSet, NetcdfFilesThatAreNoHeaders) {
    // Each case supplies a little more than the one before, so the messages also fix the order of
    // the checks: format tag, name, dimensions, then the other attributes. The second case, for
    // example, lacks both the name and MaxSchemes, and the name is what gets reported.
    const struct {
        const char* description;
        int txka;
        std::initializer_list<std::pair<const char*, size_t>> dims;
        std::initializer_list<std::pair<const char*, const char*>> texts;
        int code;
        std::string message;
    } cases[] = {
        {"plain netCDF",
         0,
         {{"x", 3}},
         {},
         8,
         "Cannot Read Tolix Header: " + path("odd.TLX") +
             " is damaged or no Tolix file: its format tag (attribute TXKA) is missing"},
        {"header without name",
         2307,
         {{"TimeSteps", 0}},
         {},
         21,
         "Unable to Open DataSet, Required Attribute NameOfDataSet not found"},
        {"header without dimensions",
         2307,
         {{"TimeSteps", 0}},
         {{"NameOfDataSet", "x"}},
         8,
         "Cannot Read Tolix Header: " + path("odd.TLX") +
             " is damaged: its dimension MaxSchemes is missing"},
        {"header without attributes",
         2307,
         {{"TimeSteps", 0},
          {"MaxSchemes", 3},
          {"MaxPaths", 3},
          {"MaxVariables", 3},
          {"MaxVectors", 3},
          {"MaxPathName", 20},
          {"MaxNameLength", 36}},
         {{"NameOfDataSet", "x"}},
         8,
         "Error Reading Tolix Header: " + path("odd.TLX") +
             " is damaged: its attribute CreationDate is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // NC_CLOBBER lets each case overwrite the file of the last one, whose data set was
        // destroyed at the end of its iteration.
        writeNetcdf(path("odd.TLX"), c.dims, c.texts, c.txka);
        TXDataSet dataSet(path("odd.TLX").c_str(), 0);
        EXPECT_EQ(dataSet.Is_Valid(), -1);
        EXPECT_EQ(latestCode(dataSet.err), c.code);
        EXPECT_EQ(latestMessage(dataSet.err), c.message);
    }
}

// Changes a written header in define mode with `change`.
template <class Change> void alterHeader(const std::string& file, Change change) {
    int ncid;
    ASSERT_EQ(nc_open(file.c_str(), NC_WRITE, &ncid), NC_NOERR);
    // netCDF allows new variables, and attributes that need more room, just in define mode, so it
    // is entered before the change is applied.
    ASSERT_EQ(nc_redef(ncid), NC_NOERR);
    // A failed ASSERT inside the callback returns from the callback alone, so the file is still
    // closed below.
    change(ncid);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

// Puts a new variable of another shape in place of a header variable.
void replaceVariable(int ncid, const char* name, nc_type type,
                     std::initializer_list<const char*> dims) {
    int varid;
    ASSERT_EQ(nc_inq_varid(ncid, name, &varid), NC_NOERR);
    // netCDF has no call to delete a variable. The old one is renamed, "Paths" to "OldPaths" for
    // instance, which frees its name for the replacement.
    ASSERT_EQ(nc_rename_var(ncid, varid, (std::string("Old") + name).c_str()), NC_NOERR);
    std::vector<int> ids;
    for (const char* dim : dims) {
        int id;
        // Dimensions the header has keep their lengths; an unknown one, such as "Extra", is
        // created with length 3.
        if (nc_inq_dimid(ncid, dim, &id) != NC_NOERR) {
            ASSERT_EQ(nc_def_dim(ncid, dim, 3, &id), NC_NOERR);
        }
        ids.push_back(id);
    }
    // No data is written to the new variable, so a reader finds netCDF fill values in it. The
    // tests depend on its type and shape, not on its content.
    ASSERT_EQ(nc_def_var(ncid, name, type, static_cast<int>(ids.size()), ids.data(), &varid),
              NC_NOERR);
}

TEST_F(OpenDataSet, HeadersWithAttributesAndVariablesOfTheWrongShape) {
    // Each damage either opens with what can be read or is refused with a
    // message; none may write past the library's own buffers.
    const std::string unreadable =
        "Error Reading Tolix Header: " + path("run.TLX") +
        " is damaged: its variable Paths is no table of text rows, one a path";
    // The message is compared for refused headers alone; cases with valid 1 leave it empty and
    // check the counts and a name instead.
    const struct {
        const char* description;
        std::function<void(int)> damage;
        int valid;
        std::string message;
    } cases[] = {
        {"path count as several ints",
         [](int ncid) {
             // The first value is the true count and the other 4095 are 9. Reading 2 paths
             // afterwards shows that the first element was taken, and the length is large enough
             // to overrun a buffer meant for a single value.
             std::vector<int> counts(4096, 9);
             counts[0] = 2;
             nc_del_att(ncid, NC_GLOBAL, "NumberofPaths");
             nc_put_att_int(ncid, NC_GLOBAL, "NumberofPaths", NC_INT, counts.size(), counts.data());
         },
         1, ""},
        {"scheme count as several doubles",
         [](int ncid) {
             std::vector<double> counts(4096, 9.0);
             counts[0] = 2.0;
             nc_del_att(ncid, NC_GLOBAL, "NumberofSchemes");
             nc_put_att_double(ncid, NC_GLOBAL, "NumberofSchemes", NC_DOUBLE, counts.size(),
                               counts.data());
         },
         1, ""},
        {"derived flag as several ints",
         [](int ncid) {
             int entry;
             nc_inq_varid(ncid, "Scheme-1", &entry);
             // The first flag is the 0 the scheme had, and the ones behind it must not reach any
             // neighbouring data.
             std::vector<int> flags(4096, 1);
             flags[0] = 0;
             nc_put_att_int(ncid, entry, "DerivedFlag", NC_INT, flags.size(), flags.data());
         },
         1, ""},
        {"paths as doubles",
         [](int ncid) {
             // Here the shape is right and the type wrong; the next case has the right type and
             // one dimension too many. Both must give the same message.
             replaceVariable(ncid, "Paths", NC_DOUBLE, {"MaxPaths", "MaxPathName"});
         },
         -1, unreadable},
        {"paths with three dimensions",
         [](int ncid) {
             replaceVariable(ncid, "Paths", NC_CHAR, {"MaxPaths", "MaxPathName", "Extra"});
         },
         -1, unreadable},
        {"scheme names as ints",
         [](int ncid) {
             replaceVariable(ncid, "SchemeNames", NC_INT, {"MaxSchemes", "MaxNameLength"});
         },
         -1,
         "Unable to Open DataSet, header incompatible: " + path("run.TLX") +
             " is damaged: row 0 of its variable SchemeNames cannot be read as text"},
        {"path space as doubles",
         [](int ncid) { replaceVariable(ncid, "PathSpaceUsed", NC_DOUBLE, {"MaxPaths"}); }, 1, ""},
        {"path space with two dimensions",
         [](int ncid) {
             // Unlike the paths and scheme names, the path space tables are not needed to open a
             // header, so a wrong type or shape there still gives a valid data set.
             replaceVariable(ncid, "PathSpaceMax", NC_FLOAT, {"MaxPaths", "MaxPaths"});
         },
         1, ""},
    };
    std::filesystem::create_directories(path("more"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // Each case starts from a newly built header, so damage does not carry over from the
        // previous one. The build has to be complete before the file is altered.
        std::filesystem::remove(path("run.TLX"));
        buildDataFile(path("run"), path("more"));
        alterHeader(path("run.TLX"), c.damage);
        // The damaged file is opened read-only and then for writing, and both must come to the
        // same result.
        for (const int mode : {0, 1}) {
            TXDataSet dataSet(path("run.TLX").c_str(), mode);
            ASSERT_EQ(dataSet.Is_Valid(), c.valid) << latestMessage(dataSet.err);
            if (c.valid == 1) {
                EXPECT_EQ(dataSet.GetNumPaths(), 2);
                EXPECT_EQ(dataSet.GetNumSchemes(), 2);
                EXPECT_STREQ(dataSet.GetSchemeName(1), "stations");
            } else {
                EXPECT_EQ(latestMessage(dataSet.err), c.message);
            }
        }
    }
}

// Sets a global short attribute of the header.
void putShort(int ncid, const char* name, short value) {
    ASSERT_EQ(nc_put_att_short(ncid, NC_GLOBAL, name, NC_SHORT, 1, &value), NC_NOERR);
}

// Gives the scheme entries (and the variables named after them) the older form
// "Scheme-<n>-<type>" of format 2.
void entriesOfFormatTwo(int ncid) {
    // Renaming changes neither the number of variables nor their ids, so the loop can rename while
    // it walks them. The format tag is not touched here; callers set TXKA to 2 themselves.
    int count = 0;
    ASSERT_EQ(nc_inq_nvars(ncid, &count), NC_NOERR);
    for (int v = 0; v < count; ++v) {
        char name[NC_MAX_NAME + 1];
        ASSERT_EQ(nc_inq_varname(ncid, v, name), NC_NOERR);
        const std::string text = name;
        for (const auto& [entry, type] :
             {std::pair{"Scheme-0", "Gridded"}, {"Scheme-1", "Discrete"}})
            if (text.rfind(entry, 0) == 0 && (text.size() == 8 || text[8] == '-')) {
                // "Scheme-0" becomes "Scheme-0-Gridded", and "Scheme-0--TimeStamp" becomes
                // "Scheme-0-Gridded--TimeStamp". The test for a dash at position 8 keeps a longer
                // number, such as "Scheme-01", from matching.
                const std::string renamed = std::string(entry) + "-" + type + text.substr(8);
                ASSERT_EQ(nc_rename_var(ncid, v, renamed.c_str()), NC_NOERR) << renamed;
            }
    }
}

TEST_F(OpenDataSet, HeadersThatDisagreeWithThemselvesAreRefusedAsDamaged) {
    // The file and the attribute are named; the header is not read as a data file of fewer
    // schemes, or by the names of a format it is not.
    const std::string damaged = "Unable to Open DataSet, " + path("run.TLX") + " is damaged: ";
    const std::string noFormat =
        ", which names no format this library reads (1 to 7, or one of those above 100, as 2307)";
    const struct {
        const char* description;
        std::function<void(int)> damage;
        std::string message; // empty: the header opens with both schemes
    } cases[] = {
        {"no scheme counted", [](int ncid) { putShort(ncid, "NumberofSchemes", 0); },
         damaged + "its attribute NumberofSchemes is 0, but it holds the entries of 2 schemes"},
        {"one scheme counted", [](int ncid) { putShort(ncid, "NumberofSchemes", 1); },
         damaged + "its attribute NumberofSchemes is 1, but it holds the entries of 2 schemes"},
        {"one counted, entries of format 2",
         [](int ncid) {
             // With the older entry names and a matching tag, the entries must still be counted as
             // 2, so a count of 1 is refused just as in the current format.
             entriesOfFormatTwo(ncid);
             putShort(ncid, "TXKA", 2);
             putShort(ncid, "NumberofSchemes", 1);
         },
         damaged + "its attribute NumberofSchemes is 1, but it holds the entries of 2 schemes"},
        {"format tag 0", [](int ncid) { putShort(ncid, "TXKA", 0); },
         damaged + "its format tag (attribute TXKA) is 0" + noFormat},
        {"format tag -5", [](int ncid) { putShort(ncid, "TXKA", -5); },
         damaged + "its format tag (attribute TXKA) is -5" + noFormat},
        {"format tag -32768", [](int ncid) { putShort(ncid, "TXKA", -32768); },
         damaged + "its format tag (attribute TXKA) is -32768" + noFormat},
        {"format tag newer than the library's", [](int ncid) { putShort(ncid, "TXKA", 8); },
         damaged + "its format tag (attribute TXKA) is 8" + noFormat},
        {"format tag 2399", [](int ncid) { putShort(ncid, "TXKA", 2399); },
         damaged + "its format tag (attribute TXKA) is 2399" + noFormat},
        // Counts and tags that name nothing the header holds: the system's own words, then the
        // file and the attribute.
        {"more schemes counted than held", [](int ncid) { putShort(ncid, "NumberofSchemes", 5); },
         "Unable to Open DataSet, header incompatible: " + path("run.TLX") +
             " is damaged: its attribute NumberofSchemes is 5, but it holds the entries of 2 "
             "schemes"},
        {"scheme count below zero", [](int ncid) { putShort(ncid, "NumberofSchemes", -1); },
         "Error Reading Tolix Header: " + path("run.TLX") +
             " is damaged: its attribute NumberofSchemes is -1, not a count of schemes (0 to 33)"},
        {"scheme count as text",
         [](int ncid) {
             ASSERT_EQ(nc_del_att(ncid, NC_GLOBAL, "NumberofSchemes"), NC_NOERR);
             ASSERT_EQ(nc_put_att_text(ncid, NC_GLOBAL, "NumberofSchemes", 3, "two"), NC_NOERR);
         },
         "Error Reading Tolix Header: " + path("run.TLX") +
             " is damaged: its attribute NumberofSchemes is text, not a number"},
        {"scheme count missing",
         [](int ncid) { ASSERT_EQ(nc_del_att(ncid, NC_GLOBAL, "NumberofSchemes"), NC_NOERR); },
         "Error Reading Tolix Header: " + path("run.TLX") +
             " is damaged: its attribute NumberofSchemes is missing"},
        {"path count past its table", [](int ncid) { putShort(ncid, "NumberofPaths", 40); },
         "Error Reading Tolix Header: " + path("run.TLX") +
             " is damaged: its attribute NumberofPaths is 40, not a count of paths (0 to 17)"},
        {"format tag missing",
         [](int ncid) { ASSERT_EQ(nc_del_att(ncid, NC_GLOBAL, "TXKA"), NC_NOERR); },
         "Cannot Read Tolix Header: " + path("run.TLX") +
             " is damaged or no Tolix file: its format tag (attribute TXKA) is missing"},
        {"format tag as text",
         [](int ncid) {
             // The attribute is replaced by one of type text. Its digits spell a tag that would be
             // accepted as a number, but text is refused all the same.
             ASSERT_EQ(nc_del_att(ncid, NC_GLOBAL, "TXKA"), NC_NOERR);
             ASSERT_EQ(nc_put_att_text(ncid, NC_GLOBAL, "TXKA", 4, "2307"), NC_NOERR);
         },
         "Cannot Read Tolix Header: " + path("run.TLX") +
             " is damaged or no Tolix file: its format tag (attribute TXKA) is text, not a "
             "number"},
        {"first entry missing",
         [](int ncid) {
             // The entry is renamed, while the count of 2 and the scheme's other variables stay.
             // The message must therefore name the missing entry by its number and its scheme's
             // name.
             int entry = -1;
             ASSERT_EQ(nc_inq_varid(ncid, "Scheme-0", &entry), NC_NOERR);
             ASSERT_EQ(nc_rename_var(ncid, entry, "Lost-0"), NC_NOERR);
         },
         "Unable to Open DataSet, header incompatible: " + path("run.TLX") +
             " is damaged: its variable Scheme-0, the entry of scheme 0 ('ozone'), is missing"},
        {"format tag 5", [](int ncid) { putShort(ncid, "TXKA", 5); }, ""},
        {"format tag 2407", [](int ncid) { putShort(ncid, "TXKA", 2407); }, ""},
        {"entries of format 2 counted",
         [](int ncid) {
             // Counterpart to the case with one scheme counted: the same renaming and tag with the
             // count left at 2 opens, so the refusal there comes from the count alone.
             entriesOfFormatTwo(ncid);
             putShort(ncid, "TXKA", 2);
         },
         ""},
    };
    std::filesystem::create_directories(path("more"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        std::filesystem::remove(path("run.TLX"));
        buildDataFile(path("run"), path("more"));
        alterHeader(path("run.TLX"), c.damage);
        for (const int mode : {0, 1}) {
            TXDataSet dataSet(path("run.TLX").c_str(), mode);
            if (c.message.empty()) {
                ASSERT_EQ(dataSet.Is_Valid(), 1) << latestMessage(dataSet.err);
                EXPECT_EQ(dataSet.GetNumSchemes(), 2);
                EXPECT_STREQ(dataSet.GetSchemeName(1), "stations");
            } else {
                EXPECT_EQ(dataSet.Is_Valid(), -1);
                EXPECT_EQ(latestMessage(dataSet.err), c.message);
            }
        }
        // The C entry point refuses it as well.
        if (!c.message.empty()) {
            // The id starts at 0 so that the -1 expected below can come only from the call itself.
            int id = 0;
            EXPECT_EQ(mOpenDataSet(path("run.TLX").c_str(), 0, &id), -1);
            EXPECT_EQ(id, -1);
        }
    }
}

TEST_F(OpenDataSet, CountsDamagedWhileOpenAreNotTaken) {
    // Another writer leaves counts in the header that no table can hold; the
    // open data set keeps the schemes and paths it knows.
    std::filesystem::create_directories(path("more"));
    // Two values below zero and one far above the table sizes, all within the range of a short,
    // the type in which the counts are stored.
    for (const short damaged : {-1, -300, 32000}) {
        SCOPED_TRACE(damaged);
        std::filesystem::remove(path("run.TLX"));
        buildDataFile(path("run"), path("more"));
        TXDataSet dataSet(path("run.TLX").c_str(), 1);
        ASSERT_EQ(dataSet.Is_Valid(), 1);
        {
            // A second handle writes to the file while dataSet still has it in use. It is closed
            // before the next call, so the bad counts are in the file when CreateGrid runs.
            int ncid;
            ASSERT_EQ(nc_open(path("run.TLX").c_str(), NC_WRITE, &ncid), NC_NOERR);
            nc_put_att_short(ncid, NC_GLOBAL, "NumberofSchemes", NC_SHORT, 1, &damaged);
            nc_put_att_short(ncid, NC_GLOBAL, "NumberofPaths", NC_SHORT, 1, &damaged);
            ASSERT_EQ(nc_close(ncid), NC_NOERR);
        }
        EXPECT_NE(dataSet.CreateGrid("third", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr)
            << latestMessage(dataSet.err);
        // The new scheme is added to the 2 the data set already knew. Had the damaged count been
        // taken over, neither this number nor the index 2 of "third" would hold.
        EXPECT_EQ(dataSet.GetNumSchemes(), 3);
        EXPECT_EQ(dataSet.GetNumPaths(), 2);
        EXPECT_STREQ(dataSet.GetSchemeName(2), "third");
        // The same counts in a backup that is restored.
        ASSERT_GE(dataSet.MakeBackup(), 0);
        {
            // The backup was made after "third" was added, so it holds three schemes. Restoring it
            // must keep 3 and 2 and not bring in the counts written here.
            int ncid;
            ASSERT_EQ(nc_open(path("run.TLX.bak").c_str(), NC_WRITE, &ncid), NC_NOERR);
            nc_put_att_short(ncid, NC_GLOBAL, "NumberofSchemes", NC_SHORT, 1, &damaged);
            nc_put_att_short(ncid, NC_GLOBAL, "NumberofPaths", NC_SHORT, 1, &damaged);
            ASSERT_EQ(nc_close(ncid), NC_NOERR);
        }
        EXPECT_GE(dataSet.RestoreBackup(), 0);
        EXPECT_EQ(dataSet.GetNumSchemes(), 3);
        EXPECT_EQ(dataSet.GetNumPaths(), 2);
        // Creating one more scheme shows that the data set can still be written after the restore,
        // and not merely that its counts look right.
        EXPECT_NE(dataSet.CreateGrid("fourth", nullptr, nullptr, 2, 2, 2, nullptr, nullptr),
                  nullptr)
            << latestMessage(dataSet.err);
        EXPECT_EQ(dataSet.GetNumSchemes(), 4);
    }
}

TEST_F(OpenDataSet, SchemeFileOpensAsFloatingDataSet) {
    const int scheme = 103;
    int ncid, id;
    ASSERT_EQ(nc_create(path("pts.nc").c_str(), NC_CLOBBER, &ncid), NC_NOERR);
    nc_def_dim(ncid, "FrameNumber", NC_UNLIMITED, &id);
    nc_def_dim(ncid, "NumberofPoints", 9, &id);
    // The value is passed as an int and stored as a short; netCDF converts it because the external
    // type is given separately.
    nc_put_att_int(ncid, NC_GLOBAL, "SCHEME", NC_SHORT, 1, &scheme);
    // Length 6 is the five letters of "trial" and the terminating null.
    nc_put_att_text(ncid, NC_GLOBAL, "title", 6, "trial");
    nc_close(ncid);

    // The file has no data file header, so the data set stands for this one scheme. The title
    // serves as both the data set's name and the scheme's name.
    TXDataSet dataSet(path("pts.nc").c_str(), 0);
    ASSERT_EQ(dataSet.Is_Valid(), 1) << latestMessage(dataSet.err);
    EXPECT_EQ(dataSet.IsFloating(), 1);
    EXPECT_STREQ(dataSet.GetName(), "trial");
    EXPECT_STREQ(dataSet.GetOrganizationName(), "No Creator");
    EXPECT_EQ(dataSet.GetNumSchemes(), 1);
    EXPECT_STREQ(dataSet.GetSchemeName(0), "trial");
    EXPECT_STREQ(dataSet.GetSchemeType(0), "Discrete");
    EXPECT_EQ(dataSet.GetSchemeInfo(0)->typeBits, TXDiscreteBit);
    EXPECT_STREQ(dataSet.GetSchemeFileName(0), "pts.nc");
    // The header operations refuse a floating data set.
    EXPECT_EQ(dataSet.ChangeName("other"), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "Not Available for Floating Schemes");
    EXPECT_EQ(dataSet.RemoveScheme(0), -1);

    // Declared after dataSet, so the scheme object is destroyed before the data set it was opened
    // from.
    TestSchemeKind scheme0;
    EXPECT_EQ(dataSet.OpenScheme("trial", &scheme0, 0), 1);
    EXPECT_EQ(scheme0.Is_Valid(), 1);
}

TEST_F(OpenDataSet, StoredNameFindsAFileThatDiffersOnlyInCase) {
    {
        // The block closes the data set before its file is renamed.
        TXDataSet dataSet(path("Mixed").c_str(), nullptr, nullptr, 0);
        ASSERT_EQ(dataSet.Is_Valid(), 1);
        ASSERT_NE(dataSet.CreateGrid("g", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    }
    // The name on disk and the name asked for below differ in the case of both the stem and the
    // extension.
    std::filesystem::rename(path("Mixed.TLX"), path("MIXED.tlx"));
    TXDataSet dataSet(path("mixed.TLX").c_str(), 1);
    ASSERT_EQ(dataSet.Is_Valid(), 1) << latestMessage(dataSet.err);
    EXPECT_EQ(dataSet.GetNumSchemes(), 1);
    // This change writes to the header. On a case-sensitive file system, the check that follows
    // shows that it went to the file found and that no second one was created under the requested
    // spelling.
    EXPECT_EQ(dataSet.ChangeOrganization("case"), 1);
    EXPECT_FALSE(std::filesystem::exists(path("mixed.TLX")));
}

} // namespace

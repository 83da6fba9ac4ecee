// The read-side questions of a written and reopened grid: identity texts,
// bases and units, frame times, locations, variable descriptions, extremes
// and stored attributes, as a table of cases with their results and entries.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame_fixture.h"

namespace {

// Write builds the file that the table of cases questions, so an expected answer there mostly goes
// back to a definition here. NX is 12 and NY is 7, as the largest locations in the table show.
struct SchemeInquiries : FrameFixture {
    std::string base;

    // The test grid with bases, a static depth, a variable that is neither
    // scalar nor vector, and three frames; reopened read-only by the tests.
    void Write() {
        TXGrid* grid = MakeGrid("Field", NX, NY, 1);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1);
        // The ids follow the order of definition, with Temp at 3. A scalar put in before these
        // three would shift the numbers checked here.
        ASSERT_EQ(grid->DefineScalar("Temp", "Air temperature", "K", "", 1), 3);
        ASSERT_EQ(grid->DefineScalar("U", nullptr, "m/s", nullptr, 1), 4);
        ASSERT_EQ(grid->DefineScalar("V", nullptr, "m/s", nullptr, 1), 5);
        const int humidity = grid->DefineScalar("Humidity", nullptr, "%", nullptr, 1);
        // Packed into shorts over 0 to 100. The valid range case needs a variable that isn't
        // stored as floats.
        ASSERT_EQ(grid->ConfigureVarPacking(humidity, 0.0f, 100.0f, NC_SHORT), 1);
        // There is no third component, and the vector inquiry has to answer "NULL" in its place.
        ASSERT_GE(grid->DefineVector("Wind", "Wind", "U", "V", nullptr), 0);
        ASSERT_GE(grid->DefineScalar("Depth", "Water depth", "m", "from the survey", 0), 0);
        // The variable of no kind: questions about its extremes have to be refused.
        ASSERT_GE(grid->DefineVariable("Label", nullptr, NC_SHORT, 1, 0, 1), 0)
            << latestMessage(grid->err);
        ASSERT_EQ(grid->SetXYZBase(100.0, 200.0, 300.0), 1) << latestMessage(grid->err);
        ASSERT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);
        std::vector<float> x(NX * NY), y(NX * NY), z(NX * NY, 0.0f), depth(NX * NY);
        for (int p = 0; p < NX * NY; ++p) {
            x[p] = 1000.0f * (p % NX);
            y[p] = 500.0f * (p / NX);
            // Point 4 holds the fill value and the others 10 + p, so points 3 to 5 read 13,
            // missing, 15 in the cases on static extremes.
            depth[p] = p == 4 ? 9.96921e36f : 10.0f + p;
        }
        // An upper index of -9 takes the axis to its end, which is why the arrays hold NX * NY
        // values.
        ASSERT_EQ(grid->SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), y.data(), z.data()), 1);
        // Depth was defined as not varying in time, so it is written once, outside any frame.
        ASSERT_EQ(grid->WriteScalarArray("Depth", 0, -9, 0, -9, 0, 0, depth.data()), 1);
        for (int f = 0; f < 3; ++f)
            WriteFrame(grid, f);
        // The path is asked for while the data set still holds the grid; after the reset below the
        // pointer must not be used.
        base = BaseFile(grid);
        // Releases the data set before the same file is opened for writing through netCDF
        // directly.
        dataSet.reset();
        int ncid = -1;
        ASSERT_EQ(nc_open(base.c_str(), NC_WRITE, &ncid), NC_NOERR);
        // Adding attributes to a classic netCDF file needs define mode; nc_close ends it.
        ASSERT_EQ(nc_redef(ncid), NC_NOERR);
        const char* history = "made by the inquiry test";
        // Stored without a terminator, so its length is the 24 characters alone, and a reader has
        // to supply the end of the text itself.
        nc_put_att_text(ncid, NC_GLOBAL, "history", std::strlen(history), history);
        int temp = -1;
        nc_inq_varid(ncid, "Temp", &temp);
        const char* formula = "T + 273.15";
        // Unlike the history, this text is stored with its terminator (the + 1), so the case that
        // reads it needs no cleared buffer.
        nc_put_att_text(ncid, temp, "DerivedVarDefinition", std::strlen(formula) + 1, formula);
        ASSERT_EQ(nc_close(ncid), NC_NOERR);
    }
};

TEST_F(SchemeInquiries, AnswersAndEntriesOfEachQuestion) {
    Write();
    // The scheme opened below is reached through this reader, which therefore has to stay alive
    // until the last case has run.
    TXDataSet reader(header.c_str(), 2);
    TXScheme* s = reader.OpenScheme("Field", 0);
    ASSERT_NE(s, nullptr) << latestMessage(reader.err);
    ASSERT_EQ(s->err.Is_Err(), 0) << latestMessage(s->err);
    const int temp = s->GetVarID("Temp", ~0u);
    const int label = s->GetVarID("Label", ~0u);
    ASSERT_GE(label, 0);

    // The cases share these buffers and numbers by reference. A case should therefore look just at
    // what its own call has filled in, since the rest may be left from an earlier one.
    char t1[300], t2[300], t3[300], t4[300];
    std::string got; // the answer of a case, as text
    // A null answer becomes visible text, because building a std::string from a null pointer is
    // undefined.
    auto text = [&](const char* a) { got = a != nullptr ? a : "(null)"; };
    float f1 = 0, f2 = 0, f3 = 0;
    double d1 = 0, d2 = 0, d3 = 0;
    int i1 = 0, i2 = 0;
    std::vector<float> values(NX * NY * 3);
    // Formats an answer in the manner of printf, cut at 399 characters. Comparisons passed for %d
    // arrive as 0 or 1.
    auto fmt = [](const char* format, auto... args) {
        char out[400];
        std::snprintf(out, sizeof out, format, args...);
        return std::string(out);
    };
    // The expected extremes are worked out from the fixture's temperatures, without the library.
    // Point 5 of frame 1 counts as missing, and values of 1e30 or more are passed over, or the
    // fill value would be the maximum.
    float tempHigh = -1e30f, tempLow = 1e30f;
    for (int f = 0; f < 3; ++f) {
        std::vector<float> t = field(temperature, f);
        if (f == 1)
            t[5] = 9.96921e36f;
        for (float v : t)
            if (v < 1e30f) {
                tempHigh = std::max(tempHigh, v);
                tempLow = std::min(tempLow, v);
            }
    }

    // A question and what it must leave behind. The call runs later, in the loop, but expected
    // results such as s->GetVarID("Wind", ~0u) are worked out while the table is built, so the
    // scheme has to be open by then.
    struct Case {
        const char* what;
        std::function<int()> call;
        int result;
        std::string answer;  // what `got` holds afterwards
        std::string message; // the latest entry; empty: no entry
        int code;
    };
    const std::vector<Case> cases = {
        {"data class",
         [&] {
             text(s->GetDataClass());
             return 1;
         },
         1, "Atmosphere", "", 0},
        {"source",
         [&] {
             text(s->GetSource());
             return 1;
         },
         1, "Test source", "", 0},
        {"model",
         [&] {
             text(s->GetModel());
             return 1;
         },
         1, "Test model", "", 0},
        {"description",
         [&] {
             text(s->GetDescription());
             return 1;
         },
         1, "", "", 0},
        {"write flag", [&] { return s->GetWriteFlag(); }, 0, "", "", 0},
        {"location config", [&] { return s->GetLocConfig(); }, 0, "", "", 0},
        {"bases",
         [&] {
             const int r = s->GetXYZBase(&d1, &d2, &d3);
             got = fmt("%g %g %g", d1, d2, d3);
             return r;
         },
         1, "100 200 300", "", 0},
        {"base from the base file",
         [&] {
             got = fmt("%g", s->GetBase(1, "YBase"));
             return 1;
         },
         1, "200", "", 0},
        {"missing base",
         [&] {
             // A base that isn't in the file is answered with 0 plus an entry, so the number alone
             // can't tell it from a base of zero.
             got = fmt("%g", s->GetBase(0, "WBase"));
             return 1;
         },
         1, "0", "Unable to read WBase", 2},
        {"units of the axes",
         [&] {
             const int r = s->GetCoordUnits(0, t1, t2, t3);
             got = std::string(t1) + "/" + t2 + "/" + t3;
             return r;
         },
         1, "meters/meters/meters", "", 0},
        {"time of a frame past the end",
         [&] {
             // There are three frames, so frame 7 is answered with the time of the last one,
             // 10800, and the request is noted as an entry.
             got = fmt("%g", s->GetTime(7, &d1));
             return 1;
         },
         1, "10800", "Frame: 7", 3},
        {"time of a negative frame",
         [&] {
             // At the other end a negative frame gets the time of the first one, 3600. The null
             // shows that the output pointer is optional.
             got = fmt("%g", s->GetTime(-2, nullptr));
             return 1;
         },
         1, "3600", "Frame: -2", 3},
        {"time chart",
         [&] {
             const double* chart = s->GetTimeChart();
             got = chart == nullptr ? "null" : fmt("%g %g %g", chart[0], chart[1], chart[2]);
             // Asking twice must give the same array, not merely equal times.
             return chart == s->GetTimeChart() ? 1 : -1;
         },
         1, "3600 7200 10800", "", 0},
        {"interleaved locations",
         [&] {
             // Two columns by three rows give six points of three numbers, x y z together and i
             // fastest. The last point starts at 5 * 3 = 15 and is column 2, row 2: x = 2000, y =
             // 1000.
             const int r = s->GetXYZLocations(1, 2, 0, 2, 0, 0, values.data());
             got = fmt("%g %g %g | %g %g %g", values[0], values[1], values[2], values[15],
                       values[16], values[17]);
             return r;
         },
         1, "1000 0 0 | 2000 1000 0", "", 0},
        {"largest locations",
         [&] {
             // The last of 12 columns lies at 11 * 1000 and the last of 7 rows at 6 * 500. The
             // bases aren't added in.
             const int r = s->GetMaxXYZLocations(&f1, &f2, &f3);
             got = fmt("%g %g %g", f1, f2, f3);
             return r;
         },
         1, "11000 3000 0", "", 0},
        {"smallest locations",
         [&] {
             // A null leaves out one axis without harm to the other two.
             const int r = s->GetMinXYZLocations(&f1, nullptr, &f3);
             got = fmt("%g %g", f1, f3);
             return r;
         },
         1, "0 0", "", 0},
        {"variable by id",
         [&] {
             const int r = s->VarInq(temp, t1, t2, t3, t4, &i1, &i2);
             got = fmt("%s|%s|%s|%s|%d|%d", t1, t2, t3, t4, i1, i2);
             return r;
         },
         temp, "Temp|K||Air temperature|1|1", "", 0},
        {"a vector as a scalar",
         [&] {
             // A vector can be asked about as a scalar: it answers under its own name with the
             // units of its components.
             const int r = s->ScalarInq("Wind", t2, t3, t4, &i1, &i2);
             got = fmt("%s|%s|%d|%d", t2, t4, i1, i2);
             return r;
         },
         s->GetVarID("Wind", ~0u), "m/s|Wind|1|1", "", 0},
        {"static scalar by list position",
         [&] {
             // Goes through the list position of the name. The final 0 says that Depth doesn't
             // vary in time.
             const int r = s->ScalarInq(s->GetScalarListID("Depth"), t1, t2, t3, t4, &i1, &i2);
             got = fmt("%s|%s|%s|%d", t1, t3, t4, i2);
             return r;
         },
         s->GetVarID("Depth", ~0u), "Depth|from the survey|Water depth|0", "", 0},
        {"scalar without a name", [&] { return s->ScalarInq(nullptr, t1, t2, t3, &i1, &i2); }, -1,
         "", "ScalarName NULL", 28},
        {"vector by list position",
         [&] {
             const int r = s->VectorInq(0, t1, t2, t3, t4);
             got = fmt("%s %s %s %s", t1, t2, t3, t4);
             return r;
         },
         s->GetVarID("Wind", ~0u), "Wind U V NULL", "", 0},
        {"vector past the list", [&] { return s->VectorInq(3, t1, t2, t3, t4); }, -1, "",
         "Invalid Vector 3 : Attempted to access a non existent entry", 44},
        {"global extremes by name",
         [&] {
             // Compares exactly and keeps just the outcome as 1 or 0, so the expected text needn't
             // spell out the temperatures.
             const int r = s->GetGlobalMaxMin("Temp", &f1, &f2);
             got = fmt("%d %d", f1 == tempHigh, f2 == tempLow);
             return r;
         },
         1, "1 1", "", 0},
        {"global extremes of a scalar list entry",
         [&] {
             // Position 0 of the scalar list is Temp, the first scalar defined, so the answer has
             // to match the one by name.
             const int r = s->GetScGlobalMaxMin(0, &f1, &f2);
             got = fmt("%d %d", f1 == tempHigh, f2 == tempLow);
             return r;
         },
         1, "1 1", "", 0},
        {"vector extremes under their name",
         [&] {
             // No expected magnitudes are worked out here: asking by position and by name must
             // agree, and the maximum must lie above the minimum.
             float a = 0, b = 0;
             const int r = s->GetVeGlobalMaxMin(0, &f1, &f2);
             s->GetVeGlobalMaxMin("Wind", &a, &b);
             got = fmt("%d %d %d", f1 == a, f2 == b, f1 > f2);
             return r;
         },
         1, "1 1 1", "", 0},
        {"global extremes of an unknown id", [&] { return s->GetGlobalMaxMin(99, &f1, &f2); }, -1,
         "", "Var: 99", 3},
        {"global extremes without a name",
         [&] { return s->GetGlobalMaxMin(static_cast<const char*>(nullptr), &f1, &f2); }, -1, "",
         "VarName parameter passed as NULL", 44},
        {"global extremes of a variable without them",
         [&] { return s->GetGlobalMaxMin(label, &f1, &f2); }, -1, "", "", 0},
        {"per-point maxima of a record",
         [&] {
             // Point 5 is missing in frame 1, so its maximum has to come from frames 0 and 2.
             const int r = s->GetScalarMax("Temp", 5, 5, 0, 0, 0, 0, &f1);
             got = fmt("%d", f1 == std::max({temperature(0, 5, 0), temperature(2, 5, 0)}));
             return r;
         },
         1, "1", "", 0},
        {"extremes of a static scalar are its values",
         [&] {
             // A static scalar has one value per point, which serves as its own minimum; a missing
             // one comes back as the fill value.
             const int r = s->GetScalarMin("Depth", 3, 5, 0, 0, 0, 0, values.data());
             got = fmt("%g %g %g", values[0], values[1], values[2]);
             return r;
         },
         1, "13 9.96921e+36 15", "", 0},
        {"maxima of a static scalar's missing value",
         [&] {
             // The maximum at a missing point is the negated fill value while the minimum above is
             // the positive one. Minimum above maximum thus marks a point without data.
             const int r = s->GetScalarMax("Depth", 4, 4, 0, 0, 0, 0, &f1);
             got = fmt("%g", f1);
             return r;
         },
         1, "-9.96921e+36", "", 0},
        {"extremes of a variable of no kind",
         [&] { return s->GetVarMaxMin(label, 1, 0, 0, 0, 0, 0, 0, &f1); }, -1, "",
         "MaxMins supported only for Scalars and Vectors", 44},
        {"fill value",
         [&] {
             const int r = s->GetFillValue("Temp", &f1);
             got = fmt("%g", f1);
             return r;
         },
         1, "9.96921e+36", "", 0},
        {"missing value not there", [&] { return s->GetMissingValue("Temp", &f1); }, -1, "",
         "Temp - Missing Value, Variable Attribute Not Found", 2},
        {"long name of an unknown variable", [&] { return s->GetLongName("Nope", t1); }, -1, "",
         "NopeVariable not found", 2},
        {"long name",
         [&] {
             const int r = s->GetLongName("Temp", t1);
             got = t1;
             return r;
         },
         1, "Air temperature", "", 0},
        {"units of an unknown variable", [&] { return s->GetUnits("Nope", t1); }, -1, "",
         "Var: Nope not found", 2},
        {"comment of an unknown variable", [&] { return s->GetComment("Nope", t1); }, -1, "",
         "Var Nope not in DataFile", 2},
        {"units without a buffer", [&] { return s->GetUnits("Temp", nullptr); }, 1, "", "", 0},
        {"global attribute",
         [&] {
             // Clearing the buffer makes sure that a text copied without a terminator still ends.
             std::memset(t1, 0, sizeof t1);
             const int r = s->GetAttribute("NC_GLOBAL", "SchemeType", t1, 1);
             got = t1;
             return r;
         },
         1, "Gridded", "", 0},
        {"missing attribute, quietly", [&] { return s->GetAttribute("Temp", "nope", t1, 0); }, -1,
         "", "", 0},
        {"missing attribute, reported", [&] { return s->GetAttribute("Temp", "nope", t1, 1); }, -1,
         "", "Attribute nope Not Found", 2},
        {"derived definition",
         [&] {
             const int r = s->GetDerivedVarDefinition("Temp", t1);
             got = t1;
             return r;
         },
         1, "T + 273.15", "", 0},
        {"no derived definition", [&] { return s->GetDerivedVarDefinition("U", t1); }, -1, "",
         "Var: U - Derived Definition not found", 44},
        {"valid range of a float",
         [&] {
             // No range was set for Temp, and the answer is then the fill value with both signs.
             const int r = s->GetValidRange("Temp", &f1, &f2);
             got = fmt("%g %g", f1, f2);
             return r;
         },
         1, "-9.96921e+36 9.96921e+36", "", 0},
        {"valid range of a packed variable", [&] { return s->GetValidRange("Humidity", &f1, &f2); },
         -1, "", "Unable to read valid range for non-floats", 44},
        {"scale and offset of an unpacked float",
         [&] {
             // Starts from -1 so that the neutral scale 1 and offset 0 are seen to come from the
             // call.
             f1 = f2 = -1;
             const int r = s->GetScaleOffset("Temp", &f1, &f2);
             got = fmt("%g %g", f1, f2);
             return r;
         },
         1, "1 0", "", 0},
        {"history length",
         [&] {
             // With a null buffer the call gives the length alone, so a caller can size its buffer
             // before asking for the text.
             const int r = s->GetHistory(&i1, nullptr);
             got = fmt("%d", i1);
             return r;
         },
         1, "24", "", 0},
        {"history",
         [&] {
             std::memset(t1, 0, sizeof t1);
             const int r = s->GetHistory(&i1, t1);
             got = t1;
             return r;
         },
         1, "made by the inquiry test", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier entries are dropped first, so the latest one belongs to this case; `got` is
        // emptied for the same reason, as cases that don't set it expect an empty answer.
        s->err.KillErr(-9);
        got.clear();
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(got, c.answer);
        if (c.message.empty()) {
            EXPECT_EQ(s->err.Is_Err(), 0) << latestMessage(s->err);
        } else {
            EXPECT_EQ(latestMessage(s->err), c.message);
            EXPECT_EQ(latestCode(s->err), c.code);
        }
    }
}

// The two empty ends of the inquiries: a grid that never got a frame, and an entry whose data
// class has been taken out of the header.
TEST_F(SchemeInquiries, SchemeWithoutFramesOrDataClass) {
    TXGrid* grid = MakeGrid("Empty", 3, 2, 1);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1);
    ASSERT_EQ(grid->EndDefine(), 1);
    // Without frames there is no nearest time to fall back on, so the answer is -1, and the entry
    // names frame -1 instead of the 0 asked for.
    EXPECT_EQ(grid->GetTime(0, nullptr), -1.0);
    EXPECT_EQ(grid->err.Is_Err(), 2);
    EXPECT_EQ(latestMessage(grid->err), "Frame: -1");
    grid->err.KillErr(-9);
    EXPECT_EQ(grid->GetNumFiles(), 1);
    // Lets go of the header before it is edited through netCDF.
    dataSet.reset();
    int ncid = -1, entry = -1;
    ASSERT_EQ(nc_open(header.c_str(), NC_WRITE, &ncid), NC_NOERR);
    // The data class is an attribute of the scheme's entry variable in the header, and deleting it
    // needs define mode.
    ASSERT_EQ(nc_inq_varid(ncid, "Scheme-0", &entry), NC_NOERR);
    ASSERT_EQ(nc_redef(ncid), NC_NOERR);
    ASSERT_EQ(nc_del_att(ncid, entry, "DataClass"), NC_NOERR);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
    TXDataSet reader(header.c_str(), 2);
    TXScheme* scheme = reader.OpenScheme("Empty", 0);
    ASSERT_NE(scheme, nullptr) << latestMessage(reader.err);
    // A missing data class reads as an empty text and a missing chart as null. Neither counts as
    // an error, as the last check shows.
    EXPECT_STREQ(scheme->GetDataClass(), "");
    EXPECT_EQ(scheme->GetTimeChart(), nullptr);
    EXPECT_EQ(scheme->err.Is_Err(), 0) << latestMessage(scheme->err);
}

} // namespace

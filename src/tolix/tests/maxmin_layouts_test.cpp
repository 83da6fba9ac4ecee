// Max/min files of point schemes whose point count changes between frames:
// the current layout rebuilt when the dimensions change, and the older
// layout whose records grow with the points.  Outside readers check both.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "scheme_fixture.h"
#include "tolix/variable.h"

namespace {

// Writes frames whose values are simple formulas of frame and index, so a test can work out the
// expected extremes itself and compare them with what the scheme or an outside reader reports.
struct MaxMinLayouts : SchemeFixture {
    // Even points fall by 2 a frame and odd points rise by 2, so highs and lows come from
    // different frames: over frames 0 to 2 point 0 holds 10, 8, 6 and point 1 holds 13, 15, 17. A
    // fold that kept just the first or the last frame would get one of them wrong.
    static float temp(int frame, int point) {
        return 10.0f + 3.0f * point - 2.0f * frame * (point % 2 == 0 ? 1.0f : -1.0f);
    }
    static float flow(int frame, int line) { return 100.0f * line + 7.0f * frame; }
    static float head(int frame, int line) { return -5.0f * line - frame * frame; }

    // A point scheme with a temperature and a wind vector on the points, and
    // two scalars on three lines whose count stays fixed.
    TXDiscrete* Define(int maxMinMode, int points = 3, const char* name = "Stations") {
        // A null return is left for the caller to assert on. The checks here are EXPECT rather
        // than ASSERT because a function that returns a value cannot use ASSERT, so a failed step
        // is reported and the definition carries on.
        TXDiscrete* scheme = MakeDiscrete(name, points);
        if (scheme == nullptr)
            return nullptr;
        EXPECT_EQ(scheme->ConfigureLocations(1, 1, "meters"), 1) << latestMessage(scheme->err);
        EXPECT_EQ(scheme->DefineScalar("Temp", nullptr, "C", nullptr, 1), 3);
        EXPECT_GE(scheme->DefineScalar("U", nullptr, "m/s", nullptr, 1), 0);
        EXPECT_GE(scheme->DefineScalar("V", nullptr, "m/s", nullptr, 1), 0);
        EXPECT_GE(scheme->DefineVector("Wind", "Wind", "U", "V", nullptr), 0);
        // The value returned here is handed to the two scalars below as their last argument, which
        // puts them on the lines instead of the points.
        const int lines = scheme->ConfigureLines(3, 0);
        EXPECT_EQ(lines, 1) << latestMessage(scheme->err);
        EXPECT_GE(scheme->DefineScalar("Flow", nullptr, nullptr, nullptr, 1, lines), 0);
        EXPECT_GE(scheme->DefineScalar("Head", nullptr, nullptr, nullptr, 1, lines), 0);
        // Mode 0 makes no call at all, so the scheme keeps its default handling; a test that
        // passes 1 gets no max/min file during writing and has to create one itself.
        if (maxMinMode != 0) {
            EXPECT_EQ(scheme->ConfigureMaxMins(maxMinMode), 1);
        }
        EXPECT_EQ(scheme->EndDefine(), 1) << latestMessage(scheme->err);
        // Three lines of two nodes each, closing the triangle 0-1, 1-2, 2-0. The node numbers stay
        // below 3, so they remain valid in each frame the tests write, the smallest of which has
        // three points.
        const int32_t nodes[6] = {0, 1, 1, 2, 2, 0};
        EXPECT_EQ(scheme->WriteLineNodeIDs(0, 2, nodes), 1) << latestMessage(scheme->err);
        return scheme;
    }

    // The frame number just selects the values and the time; the frame itself is appended through
    // -1. Callers must therefore pass 0, 1, 2 in turn, or the stored frames will not match the
    // formulas. A failed ASSERT leaves this helper but not the test that called it.
    static void WriteFrame(TXDiscrete* scheme, int frame, int points) {
        ASSERT_EQ(scheme->StartFrameWrite(-1, points), 1) << latestMessage(scheme->err);
        std::vector<float> x(points), y(points), z(points, 0.0f), t(points), u(points), v(points);
        for (int p = 0; p < points; ++p) {
            x[p] = 10.0f * p;
            y[p] = 5.0f * p;
            t[p] = temp(frame, p);
            // With the next line this gives a wind speed of hypot(3(f+1), 4(f+1)+p), which at
            // point 0 is 5, 10 and 15 for frames 0 to 2.
            u[p] = 3.0f * (frame + 1);
            v[p] = 4.0f * (frame + 1) + p;
        }
        ASSERT_EQ(scheme->SetXYZLocations(0, points - 1, 0, 0, 0, 0, x.data(), y.data(), z.data()),
                  1)
            << latestMessage(scheme->err);
        ASSERT_EQ(scheme->WriteScalarArray("Temp", 0, points - 1, 0, 0, 0, 0, t.data()), 1);
        ASSERT_EQ(scheme->WriteScalarArray("U", 0, points - 1, 0, 0, 0, 0, u.data()), 1);
        ASSERT_EQ(scheme->WriteScalarArray("V", 0, points - 1, 0, 0, 0, 0, v.data()), 1);
        // The line scalars have three values in each frame, whatever the point count is.
        float f[3], h[3];
        for (int l = 0; l < 3; ++l) {
            f[l] = flow(frame, l);
            h[l] = head(frame, l);
        }
        ASSERT_EQ(scheme->WriteScalarArray("Flow", 0, 2, 0, 0, 0, 0, f), 1)
            << latestMessage(scheme->err);
        ASSERT_EQ(scheme->WriteScalarArray("Head", 0, 2, 0, 0, 0, 0, h), 1);
        ASSERT_EQ(scheme->SetTimeStamp(60.0 * (frame + 1)), 1);
        ASSERT_EQ(scheme->EndCurrentFrame(), 1) << latestMessage(scheme->err);
    }

    // Asks the scheme for its own naming details, so it must be called before the data set that
    // owns the scheme is reset.
    std::string MaxMinFile(TXScheme* scheme) {
        char name[TX_FILE_NAME_SIZE];
        EXPECT_EQ(FormatSchemeFileName(name, scheme->IsLongFileName(), scheme->GetFileName(), -10,
                                       -2, nullptr, scheme->GetSchemeFormatVersion()),
                  1);
        return path(name);
    }
};

TEST_F(MaxMinLayouts, RebuildKeepsEachRecordAndAChangedGridSizeRebuilds) {
    TXGrid* grid = MakeGrid("Field", 4, 3, 1);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->ConfigureLocations(1, 1, "meters"), 1) << latestMessage(grid->err);
    ASSERT_EQ(grid->DefineScalar("Temp", nullptr, "C", nullptr, 1), 3);
    ASSERT_EQ(grid->DefineScalar("Rain", nullptr, "mm", nullptr, 1), 4);
    ASSERT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);
    // Frame 0 gives 0.5p and frame 1 gives p - 3, which meet at p = 6: below it frame 0 holds the
    // high, above it frame 1 does. The pattern differs from Temp's, so records swapped between the
    // two scalars would show.
    auto rain = [](int f, int p) { return 0.5f * p * (f + 1) - 3.0f * f; };
    const int32_t nx[3] = {4, 4, 5}; // the X count grows at frame 2
    // Writes one frame at that frame's own width. The -9 end indices stand for the whole extent,
    // so the same calls serve the grid of 4 by 3 and the later one of 5 by 3.
    auto write = [&](int f) {
        ASSERT_EQ(grid->StartFrameWrite(-1, nx[f], 3, 1), 1) << latestMessage(grid->err);
        const int n = nx[f] * 3;
        std::vector<float> x(n), y(n), z(n, 0.0f), t(n), r(n);
        for (int p = 0; p < n; ++p) {
            // X runs fastest: the remainder is the column and the quotient the row, so in the
            // five-wide frame p = 7 lies at x = 2, y = 1.
            x[p] = 1.0f * (p % nx[f]);
            y[p] = 1.0f * (p / nx[f]);
            t[p] = temp(f, p);
            r[p] = rain(f, p);
        }
        ASSERT_EQ(grid->SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), y.data(), z.data()), 1)
            << latestMessage(grid->err);
        ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, t.data()), 1);
        ASSERT_EQ(grid->WriteScalarArray("Rain", 0, -9, 0, -9, 0, 0, r.data()), 1);
        ASSERT_EQ(grid->SetTimeStamp(60.0 * (f + 1)), 1);
        ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    };
    write(0);
    write(1);

    // A rebuild carries each scalar's records into its own new records.
    ASSERT_EQ(grid->CreateMaxMinFileUsingOldOne(), 1) << latestMessage(grid->err);
    // The rebuild must leave no working file behind under this name.
    EXPECT_FALSE(std::filesystem::exists(path("MXM0.tmp")));
    for (const char* name : {"Temp", "Rain"}) {
        SCOPED_TRACE(name);
        // Twelve values are 4 by 3, the size shared by the two frames written so far.
        std::vector<float> highs(12), lows(12);
        ASSERT_EQ(grid->GetScalarMax(name, 0, -9, 0, -9, 0, 0, highs.data()), 1)
            << latestMessage(grid->err);
        ASSERT_EQ(grid->GetScalarMin(name, 0, -9, 0, -9, 0, 0, lows.data()), 1);
        for (int p = 0; p < 12; ++p) {
            const bool isTemp = name[0] == 'T';
            const float a = isTemp ? temp(0, p) : rain(0, p);
            const float b = isTemp ? temp(1, p) : rain(1, p);
            // For Temp at p = 1 the two frames hold 13 and 15, so the rebuilt records must give 15
            // as the high and 13 as the low.
            EXPECT_FLOAT_EQ(highs[p], std::max(a, b)) << p;
            EXPECT_FLOAT_EQ(lows[p], std::min(a, b)) << p;
        }
    }

    // This frame is five points wide where the records were made for four, and writing it must not
    // leave an error behind.
    write(2);
    EXPECT_EQ(grid->err.Is_Err(), 0) << latestMessage(grid->err);
    // Without its records the scalar's per-point extremes are its global ones.
    float high = 0.0f, low = 0.0f;
    ASSERT_EQ(grid->GetGlobalMaxMin("Temp", &high, &low), 1);
    // Fifteen values for the new 5 by 3 extent, each expected to equal the global high, which is
    // 53 from frame 2 at p = 13.
    std::vector<float> highs(15, 0.0f);
    ASSERT_EQ(grid->GetScalarMax("Temp", 0, 4, 0, 2, 0, 0, highs.data()), 1)
        << latestMessage(grid->err);
    for (float v : highs)
        EXPECT_EQ(v, high);
    const std::string file = MaxMinFile(grid);
    dataSet.reset();
    const std::string out = runPython(R"(
import netCDF4
m = netCDF4.Dataset(')" + file + R"(')
print('dims', sorted(m.dimensions))
print('vars', sorted(m.variables))
for n in ['Temp', 'Rain']:
    print(n, '%.3f %.3f' % (m.getncattr('Global-%s-max' % n), m.getncattr('Global-%s-min' % n)))
)");
    // The records went with the changing dimension; the globals hold all
    // three frames.
    EXPECT_NE(out.find("dims ['NumberYPoints']"), std::string::npos) << out;
    EXPECT_NE(out.find("vars []"), std::string::npos) << out;
    for (const char* name : {"Temp", "Rain"}) {
        // Folds the formulas over all points of the three frames, each with its own width. Temp
        // comes to 53 and 6, Rain to 15 and -6, so the text looked for is "Temp 53.000 6.000" and
        // "Rain 15.000 -6.000".
        float high = -1e30f, low = 1e30f;
        for (int f = 0; f < 3; ++f)
            for (int p = 0; p < nx[f] * 3; ++p) {
                const float v = name[0] == 'T' ? temp(f, p) : rain(f, p);
                high = std::max(high, v);
                low = std::min(low, v);
            }
        char expected[64];
        std::snprintf(expected, sizeof expected, "%s %.3f %.3f", name, high, low);
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    }
}

// Only scalars and vectors have records, in either layout: another variable
// asked for by itself is refused, and passed over when every one is.
TEST_F(MaxMinLayouts, RecordsOnlyForScalarsAndVectors) {
    // Member pointers let one body check both layouts. The scheme name differs per layout, so each
    // works on a scheme, and so a max/min file, of its own.
    struct Layout {
        const char* scheme;
        int (TXScheme::*createFile)();
        int (TXScheme::*createRecord)(int, int);
    };
    for (const Layout& layout :
         {Layout{"Older", &TXScheme::CreateOldStyleMaxMinFile,
                 &TXScheme::CreateOldStyleMaxMinRecord},
          Layout{"Current", &TXScheme::CreateMaxMinFile,
                 static_cast<int (TXScheme::*)(int, int)>(&TXScheme::CreateMaxMinRecord)}}) {
        SCOPED_TRACE(layout.scheme);
        TXDiscrete* scheme = Define(1, 3, layout.scheme);
        ASSERT_NE(scheme, nullptr);
        WriteFrame(scheme, 0, 3);
        ASSERT_EQ((scheme->*layout.createFile)(), 1) << latestMessage(scheme->err);
        const int lineIds = scheme->GetVarID("Element-Lines", ~0u);
        ASSERT_GE(lineIds, 0);
        // Clears earlier errors so that the message and code read below belong to this refusal.
        scheme->err.KillErr(-9);
        EXPECT_EQ((scheme->*layout.createRecord)(lineIds, 0), -1);
        EXPECT_EQ(latestMessage(scheme->err),
                  "Tolix V7 supports maxmins for Scalars and Vectors only");
        EXPECT_EQ(latestCode(scheme->err), 7);
        scheme->err.KillErr(-9);
        // Here -9 asks for every variable. The call must succeed although the line variable is
        // among them, and the two checks below show that Temp was taken and the line variable left
        // out.
        ASSERT_EQ((scheme->*layout.createRecord)(-9, 0), 1) << latestMessage(scheme->err);
        EXPECT_EQ(scheme->GetVarRec(scheme->GetVarID("Temp", ~0u))->HasGlobalMaxMin(), 1);
        EXPECT_EQ(scheme->GetVarRec(lineIds)->HasGlobalMaxMin(), 0);
    }
}

TEST_F(MaxMinLayouts, OlderLayoutRecordsGrowWithThePoints) {
    TXDiscrete* scheme = Define(1); // no max/min file while writing
    ASSERT_NE(scheme, nullptr);
    // The count grows and then shrinks, so point 3 exists in frames 1 and 2 alone and point 4 in
    // frame 1 alone.
    const int counts[3] = {3, 5, 4};
    for (int f = 0; f < 3; ++f)
        WriteFrame(scheme, f, counts[f]);
    EXPECT_EQ(scheme->GetMaxMinFileID(), -1);
    scheme->err.KillErr(-9);

    // Without a file nothing can be made.
    EXPECT_EQ(scheme->CreateOldStyleMaxMinRecord(-9, 0), -1);
    EXPECT_EQ(latestMessage(scheme->err), "No Max-Min File");
    EXPECT_EQ(latestCode(scheme->err), 19);
    EXPECT_EQ(scheme->DoOldMaxMins(0, -9), -1);
    EXPECT_EQ(latestCode(scheme->err), 19);
    scheme->err.KillErr(-9);

    // The order matters from here: the file first, then the records in it, then the fold over the
    // frames already written. The calls above show that the later steps fail with code 19 when
    // there is no file.
    ASSERT_EQ(scheme->CreateOldStyleMaxMinFile(), 1) << latestMessage(scheme->err);
    const int lineIds = scheme->GetVarID("Element-Lines", ~0u);
    if (lineIds >= 0) {
        EXPECT_EQ(scheme->CreateOldStyleMaxMinRecord(lineIds, 0), -1);
        EXPECT_EQ(latestCode(scheme->err), 7);
        scheme->err.KillErr(-9);
    }
    ASSERT_EQ(scheme->CreateOldStyleMaxMinRecord(-9, 0), 1) << latestMessage(scheme->err);
    // Starting at frame 0 with -9 as the end, the fold covers all three frames, as the values
    // checked below require.
    ASSERT_EQ(scheme->DoOldMaxMins(0, -9), 1) << latestMessage(scheme->err);
    EXPECT_EQ(scheme->err.Is_Err(), 0) << latestMessage(scheme->err);
    const std::string file = MaxMinFile(scheme);
    dataSet.reset();

    const std::string header = ncdumpHeader(file);
    // The length is that of the largest frame, 5, and not the 4 points of the last one. The line
    // scalars sit on a separate dimension that does not grow.
    EXPECT_NE(header.find("NumberofPoints = UNLIMITED ; // (5 currently)"), std::string::npos)
        << header;
    EXPECT_NE(header.find("float Temp-max(NumberofPoints)"), std::string::npos) << header;
    EXPECT_NE(header.find("float Wind-max(NumberofPoints)"), std::string::npos) << header;
    EXPECT_NE(header.find("float Flow-max(Element-Lines)"), std::string::npos) << header;

    const std::string out = runPython(R"(
import netCDF4
m = netCDF4.Dataset(')" + file + R"(')
m.set_auto_mask(False)
for n in ['Temp', 'Wind']:
    print(n, ' '.join('%.3f' % v for v in m[n + '-max'][:]), '|',
          ' '.join('%.3f' % v for v in m[n + '-min'][:]))
print('flow', ' '.join('%g' % v for v in m['Flow-max'][:]))
)");
    // These strings repeat the layout of the Python output: the name, the highs, a bar, the lows.
    // Each number brings its own leading space, so the pieces join without further separators.
    std::string temps = "Temp", lows, winds = "Wind", windLows;
    for (int p = 0; p < 5; ++p) {
        float high = -1e30f, low = 1e30f, whigh = -1e30f, wlow = 1e30f;
        for (int f = 0; f < 3; ++f) {
            // A frame without this point must add nothing to its extremes. Point 4 has just frame
            // 1, so its high and low are both 20; point 3 has 21 and 23.
            if (p >= counts[f])
                continue;
            high = std::max(high, temp(f, p));
            low = std::min(low, temp(f, p));
            // A vector's records hold its magnitude, computed here from the same U and V formulas
            // that WriteFrame stores.
            const float w = std::hypot(3.0f * (f + 1), 4.0f * (f + 1) + p);
            whigh = std::max(whigh, w);
            wlow = std::min(wlow, w);
        }
        char text[64];
        std::snprintf(text, sizeof text, " %.3f", high);
        temps += text;
        std::snprintf(text, sizeof text, " %.3f", low);
        lows += text;
        std::snprintf(text, sizeof text, " %.3f", whigh);
        winds += text;
        std::snprintf(text, sizeof text, " %.3f", wlow);
        windLows += text;
    }
    EXPECT_NE(out.find(temps + " |" + lows), std::string::npos) << temps << lows << "\n" << out;
    EXPECT_NE(out.find(winds + " |" + windLows), std::string::npos) << winds << "\n" << out;
    // Flow rises by 7 a frame, so each line's high comes from frame 2: 14 above 0, 100 and 200.
    EXPECT_NE(out.find("flow 14 114 214"), std::string::npos) << out;
}

// A point scheme keeps per-point records while its point count stays the
// same; once a frame brings another count, the records go and the globals of
// every frame stay.
TEST_F(MaxMinLayouts, PointRecordsLastWhileThePointCountStays) {
    // The two cases differ in the last frame alone, where the count either stays at 5 or drops to
    // 4.
    struct Case {
        const char* name;
        int counts[3];
        bool records;
    } cases[] = {{"Fixed", {5, 5, 5}, true}, {"Changing", {5, 5, 4}, false}};
    // The scheme's data files, in the order of their frames, as a Python
    // list; and its max/min file.
    std::vector<std::string> dataFiles, maxMinFiles;
    for (const Case& c : cases) {
        TXDiscrete* scheme = Define(0, 5, c.name);
        ASSERT_NE(scheme, nullptr);
        for (int f = 0; f < 3; ++f)
            WriteFrame(scheme, f, c.counts[f]);
        EXPECT_EQ(scheme->err.Is_Err(), 0) << c.name << ": " << latestMessage(scheme->err);
        // A scheme may spread its frames over several data files, so all of them are listed in
        // order. Python accepts the comma left after the last name.
        std::string files = "[";
        for (int n = 0; n < scheme->GetNumFiles(); ++n) {
            char name[TX_FILE_NAME_SIZE];
            ASSERT_EQ(scheme->FormatDataFileName(name, n), 1);
            files += "'" + path(name) + "', ";
        }
        dataFiles.push_back(files + "]");
        maxMinFiles.push_back(MaxMinFile(scheme));
    }
    // Closes the writer, and with it both schemes, before the files are opened again. The file
    // names were collected above because the scheme pointers cannot be used after this.
    dataSet.reset();

    TXDataSet reader(path("Model").c_str(), 0);
    for (size_t i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        TXScheme* scheme = reader.OpenScheme(c.name, 0);
        ASSERT_NE(scheme, nullptr) << latestMessage(reader.err);
        // Frame 0 has five points in both cases, so the index range 0 to 4 used below fits even
        // the scheme whose last frame has four.
        ASSERT_EQ(scheme->ReadFrame(0, 2), 1);
        const int temp = scheme->GetVarID("Temp", ~0u);
        // The reader must see from the file alone whether per-point records exist: the type is 8
        // where they lasted and 4 where they went.
        EXPECT_EQ(scheme->GetVarRec(temp)->GetMaxMinRecordType(), c.records ? 8 : 4);
        float highs[5] = {}, lows[5] = {}, high = 0.0f, low = 0.0f;
        ASSERT_EQ(scheme->GetScalarMax("Temp", 0, 4, 0, 0, 0, 0, highs), 1)
            << latestMessage(scheme->err);
        ASSERT_EQ(scheme->GetScalarMin("Temp", 0, 4, 0, 0, 0, 0, lows), 1);
        ASSERT_EQ(scheme->GetGlobalMaxMin("Temp", &high, &low), 1);
        std::string ours = "points";
        for (int p = 0; p < 5; ++p) {
            char text[64];
            // Nine significant digits tell any two floats apart, so comparing text compares the
            // exact values. In the fixed case point 0 reads 10/6; in the changing case each point
            // reads 23/6, the global pair.
            std::snprintf(text, sizeof text, " %.9g/%.9g", highs[p], lows[p]);
            ours += text;
        }
        char text[64];
        std::snprintf(text, sizeof text, "global %.9g/%.9g", high, low);
        ours += std::string("\n") + text + "\n";

        // numpy over what the data file holds: per point over the frames
        // while the count stays, else the globals at every point.
        const std::string out = runPython(R"(
import netCDF4, numpy
frames = []
for name in )" + dataFiles[i] + R"(:
    d = netCDF4.Dataset(name)
    d.set_auto_mask(False)
    frames += list(d['Temp'][:])
values = numpy.concatenate(frames)
if len(set(len(f) for f in frames)) == 1:
    highs, lows = numpy.max(frames, axis=0), numpy.min(frames, axis=0)
else:
    highs, lows = [values.max()] * 5, [values.min()] * 5
print('points', ' '.join('%.9g/%.9g' % (h, l) for h, l in zip(highs, lows)))
print('global %.9g/%.9g' % (values.max(), values.min()))
m = netCDF4.Dataset(')" + maxMinFiles[i] + R"(')
print('dims', sorted(m.dimensions))
print('records', sorted(v for v in m.variables if v.startswith('Temp')))
)");
        // Everything before "dims" is the points line and the global line, which must match our
        // text exactly, line ends included.
        EXPECT_EQ(out.substr(0, out.find("dims")), ours) << out;
        if (c.records) {
            EXPECT_NE(out.find("'NumberofPoints'"), std::string::npos) << out;
            EXPECT_NE(out.find("records ['Temp-max', 'Temp-min']"), std::string::npos) << out;
        } else {
            // When the records go, the point dimension goes from the file with them.
            EXPECT_EQ(out.find("'NumberofPoints'"), std::string::npos) << out;
            EXPECT_NE(out.find("records []"), std::string::npos) << out;
        }
    }
}

} // namespace

// Data masks of a scheme created through the data set: conditions, mask
// variables, the values written and read, and what the files hold.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scheme_fixture.h"
#include "tolix/variable.h"

namespace {

using DataMasks = SchemeFixture;

// Follows one scheme through the order masking needs: ConfigureMasking first, then the conditions
// and the masks of single scalars, then EndDefine, then the mask values. Each step is also tried
// too early or twice to pin down its error, and the finished base file is read with other tools.
TEST_F(DataMasks, ConditionsAndMaskVariablesReachTheBaseFile) {
    TXDiscrete* scheme = MakeDiscrete("Wells", 5);
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->ConfigureLocations(0, 2, nullptr), 1) << latestMessage(scheme->err);
    const int temperature = scheme->DefineScalar("Temperature", nullptr, "C", nullptr, 1);
    const int depth = scheme->DefineScalar("Depth", nullptr, "m", nullptr, 0);
    ASSERT_GE(depth, 0);

    // Nothing before masking is configured.
    short number = 5;
    // The failed call overwrites the 5 with -1, so a caller who ignores the return value isn't
    // left with a number that looks usable.
    EXPECT_EQ(scheme->DefineMaskCondition("Dry", nullptr, nullptr, nullptr, 1, &number), -1);
    EXPECT_EQ(number, -1);
    EXPECT_EQ(latestMessage(scheme->err), "MaskConditions must be configured before defined");
    EXPECT_EQ(scheme->ConfigureVarMask(temperature, 1), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Data Mask must be configured");
    EXPECT_EQ(latestCode(scheme->err), 29);
    EXPECT_EQ(scheme->GetNumMaskConditions(), 0);
    EXPECT_EQ(scheme->GetVisualMaskID(), -1);
    EXPECT_EQ(latestMessage(scheme->err), "No Mask Defined for Scheme");
    // Before masking is configured this switch still answers 1, while changing a named condition
    // fails with -1.
    EXPECT_EQ(scheme->ToggleVisualMask(1), 1);
    EXPECT_EQ(scheme->ChangeMaskCondition("Dry", 1), -1);
    EXPECT_EQ(scheme->ExistsMaskforScheme(), 0);

    ASSERT_EQ(scheme->ConfigureMasking(), 1) << latestMessage(scheme->err);
    EXPECT_EQ(scheme->ExistsMaskData(), 1);
    // Configuring masking creates condition 0 by itself, the "No_Mask" read back further down.
    // That is why the first condition defined by the caller gets number 1.
    EXPECT_EQ(scheme->GetNumMaskConditions(), 1);
    EXPECT_EQ(scheme->ConfigureMasking(), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Var Mask already configured");
    EXPECT_EQ(latestCode(scheme->err), 31);
    EXPECT_EQ(scheme->DefineMaskCondition("Dry", "Dry cell", "Cell fell dry", nullptr, 1, &number),
              1);
    EXPECT_EQ(number, 1);
    // The visual mask is an ordinary entry in the same numbering: it takes the next free number,
    // 2, and GetVisualMaskID then gives that number.
    ASSERT_EQ(scheme->DefineVisualMaskCondition(&number), 2);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(scheme->GetVisualMaskID(), 2);
    // Conditions are stored as variables of the scheme, so a repeated name is refused as a
    // duplicate variable.
    EXPECT_EQ(scheme->DefineMaskCondition("Dry", nullptr, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Var: Dry already defined in scheme.");

    struct Bad {
        int id;
        const char* message;
    } bad[] = {{99, "Variable ID 99 Out of Range : Attempted to access a non existent entry"},
               {-1, "Variable ID -1 Out of Range : Attempted to access a non existent entry"},
               {scheme->GetVarID("Dry", ~0u), "Var Masks only allowed for Scalars"}};
    for (const Bad& b : bad) {
        EXPECT_EQ(scheme->ConfigureVarMask(b.id, 1), -1);
        EXPECT_EQ(latestMessage(scheme->err), b.message);
        EXPECT_EQ(latestCode(scheme->err), 44);
    }
    // Success returns the ID of the scalar that was passed in, not that of the new mask variable.
    // The latter comes from ExistsMaskforVar.
    EXPECT_EQ(scheme->ConfigureVarMask(temperature, 1), temperature);
    EXPECT_EQ(scheme->ConfigureVarMask(depth, 1), depth);
    const int temperatureMask = scheme->ExistsMaskforVar(temperature);
    // The mask variable is added after both scalars and so has a higher ID than either. For a
    // variable without a mask the answer is 0, not -1.
    EXPECT_GT(temperatureMask, depth);
    EXPECT_EQ(scheme->ExistsMaskforVar(scheme->GetVarID("Dry", ~0u)), 0);

    char name[257], longName[257], message[257], comment[257];
    // Starting at -1 makes an answer of 0 distinguishable from an output that wasn't written.
    short flag = -1, stored = -1;
    ASSERT_EQ(scheme->MaskConditionInq(2, name, longName, message, comment, &flag, &stored), 1);
    EXPECT_STREQ(name, "VisualMask");
    EXPECT_STREQ(message, "Point masked to make visualization clearer.");
    EXPECT_STREQ(comment, "Point's data is valid, but will not be displayed.");
    // At this point the definitions aren't written yet and the flag reads 2, whereas the header
    // checked below shows BadDataFlag 0 for the same condition.
    EXPECT_EQ(flag, 2);
    EXPECT_EQ(scheme->MaskConditionInq(3, name, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(latestMessage(scheme->err),
              "Invalid Mask# 3 : Attempted to access a non existent entry");
    // Clears the errors provoked above, so that the Is_Err check after EndDefine reports on
    // EndDefine alone.
    scheme->err.KillErr(-9);
    ASSERT_EQ(scheme->EndDefine(), 1) << latestMessage(scheme->err);
    EXPECT_EQ(scheme->err.Is_Err(), 0) << latestMessage(scheme->err);

    // Inquiries read what the file holds once the definitions are written.
    ASSERT_EQ(scheme->MaskConditionInq(1, name, longName, message, comment, &flag, &stored), 1);
    EXPECT_STREQ(name, "Dry");
    EXPECT_STREQ(longName, "Dry cell");
    EXPECT_STREQ(message, "Cell fell dry");
    // A comment that was passed as null comes back as the text "NULL", not as an empty string.
    EXPECT_STREQ(comment, "NULL");
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(stored, 0); // defined since the scheme was created
    ASSERT_EQ(scheme->MaskConditionInq(0, name, longName, message, comment, &flag, nullptr), 1);
    EXPECT_STREQ(name, "No_Mask");
    EXPECT_STREQ(longName, "Default Mask Condition");
    EXPECT_EQ(flag, 0);
    scheme->err.KillErr(-9);
    // Switching a condition changes memory only.
    ASSERT_EQ(scheme->ChangeMaskCondition("Dry", 0), 1);
    ASSERT_EQ(scheme->MaskConditionInq(1, nullptr, nullptr, nullptr, nullptr, &flag, nullptr), 1);
    // Still 1 although the condition was just switched off, because the inquiry reads the file. It
    // can't be used to find out how a condition is switched at the moment.
    EXPECT_EQ(flag, 1);
    // Names are matched with their case: "dry" doesn't find "Dry".
    EXPECT_EQ(scheme->ChangeMaskCondition("dry", 1), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Mask Condition: dry not found.");
    // The short argument picks the overload that takes a condition's number instead of its name.
    // Numbers 0 to 2 exist here, so 7 is refused.
    EXPECT_EQ(scheme->ChangeMaskCondition(short{7}, 1), -1);
    EXPECT_EQ(latestMessage(scheme->err),
              "Invalid Mask Condition 7 : Attempted to access a non existent entry");

    // The static scalar's mask is written into the base file: low bytes.
    const short values[5] = {0, 258, 1, 2, 0};
    ASSERT_EQ(scheme->WriteVarMask(depth, 0, 4, values), 1) << latestMessage(scheme->err);
    // The path has to be taken while the data set still exists. The data set is then destroyed
    // before ncdump and Python look at the file.
    const std::string file = BaseFile(scheme);
    dataSet.reset();

    const std::string header = ncdumpHeader(file);
    // A mask has the shape of its scalar: Temperature varies by frame and its mask has the
    // FrameNumber dimension, Depth is static and its mask has none. The conditions are scalar
    // shorts without dimensions.
    for (const char* line : {"byte Temperature-Mask(FrameNumber, NumberofPoints) ;",
                             "Temperature-Mask:_FillValue = 0b ;",
                             "Temperature-Mask:long_name = \"Mask Values for Temperature\" ;",
                             "byte Depth-Mask(NumberofPoints) ;", "short No_Mask ;", "short Dry ;",
                             "Dry:long_name = \"Dry cell\" ;", "Dry:BadDataFlag = 1s ;",
                             "short VisualMask ;", "VisualMask:BadDataFlag = 0s ;"})
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
    // Automatic masking in netCDF4 is turned off because it presents values equal to a variable's
    // fill value as missing, and 0, the fill value listed above, is also the ordinary number of an
    // unmasked point. The kinds line tests one bit for each sort of variable: 0x20000 prints as
    // 131072 for a condition, 0x40000 as 262144 for a mask.
    const std::string output = runPython(R"(
import netCDF4
nc = netCDF4.Dataset(')" + file + R"(')
nc.set_auto_mask(False)
print('numbers', [int(nc[n][...]) for n in ('No_Mask', 'Dry', 'VisualMask')])
print('message', len(nc['Dry'].Message), nc['Dry'].Message.rstrip('\0'))
print('kinds', int(nc['Dry'].TolixVarType) & 0x20000, int(nc['Depth-Mask'].TolixVarType) & 0x40000)
print('mask', nc['Depth-Mask'][:].tolist())
)");
    for (const char* line : {"numbers [0, 1, 2]", "message", "Cell fell dry", "kinds 131072 262144",
                             "mask [0, 2, 1, 2, 0]"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
}

// Covers the bounds of WriteVarMask and GetVarMask on four points, numbered 0 to 3 with both ends
// included. Before that come the two earlier refusals: no masking in the scheme, and a scalar that
// has no mask.
TEST_F(DataMasks, RangesOfMaskValues) {
    TXDiscrete* scheme = MakeDiscrete("Ranges", 4);
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->ConfigureLocations(0, 2, nullptr), 1);
    const int plain = scheme->DefineScalar("Plain", nullptr, nullptr, nullptr, 0);
    const int masked = scheme->DefineScalar("Masked", nullptr, nullptr, nullptr, 0);
    short values[8] = {};
    EXPECT_EQ(scheme->WriteVarMask(masked, 0, 1, values), -1);
    EXPECT_EQ(latestMessage(scheme->err), "No Data Mask in scheme");
    EXPECT_EQ(latestCode(scheme->err), 30);
    ASSERT_EQ(scheme->ConfigureMasking(), 1);
    ASSERT_EQ(scheme->ConfigureVarMask(masked, 0), masked);
    ASSERT_EQ(scheme->EndDefine(), 1) << latestMessage(scheme->err);
    EXPECT_EQ(scheme->WriteVarMask(plain, 0, 1, values), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Plain has no VarMask");
    // An end before the start is refused, not taken as a length.
    struct Range {
        // In turn: an end before the start, an end one past the last point 3, a start below 0, and
        // a reversed pair that lies wholly inside the range. Writing and reading refuse them with
        // the same message.
        int32_t first, last;
    } ranges[] = {{2, 0}, {0, 4}, {-1, 1}, {3, 1}};
    for (const Range& r : ranges) {
        EXPECT_EQ(scheme->WriteVarMask(masked, r.first, r.last, values), -1)
            << r.first << ".." << r.last;
        EXPECT_EQ(latestMessage(scheme->err), "From/To Out of Range");
        EXPECT_EQ(latestCode(scheme->err), 3);
        EXPECT_EQ(scheme->GetVarMask(masked, r.first, r.last, values), -1);
        EXPECT_EQ(latestMessage(scheme->err), "From/To Out of Range");
    }
    // An end of -9 is accepted although it is below the start, so it acts as a special value and
    // must be handled before the check for reversed ranges. The buffer holds eight values, more
    // than the four points can need.
    EXPECT_EQ(scheme->WriteVarMask(masked, 0, -9, values), 1) << latestMessage(scheme->err);
}

// A condition's stored value is the one its variable holds in the file when
// the scheme is opened, and 0 for a condition defined since; its number is
// its place among the conditions.
TEST_F(DataMasks, StoredValueIsWhatTheFileHeldAtOpen) {
    TXDiscrete* writer = MakeDiscrete("Wells", 3);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->ConfigureLocations(0, 2, nullptr), 1);
    ASSERT_EQ(writer->ConfigureMasking(), 1);
    ASSERT_EQ(writer->DefineMaskCondition("Dry", nullptr, nullptr, nullptr, 1, nullptr), 1);
    ASSERT_EQ(writer->DefineMaskCondition("Gate", nullptr, nullptr, nullptr, 0, nullptr), 2);
    ASSERT_EQ(writer->EndDefine(), 1) << latestMessage(writer->err);
    char name[257];
    // Even after EndDefine, the scheme that defined the conditions answers 0 for each of them; the
    // values in the file show up once the scheme is opened anew.
    for (int number = 0; number < 3; ++number) {
        short stored = -1;
        ASSERT_EQ(
            writer->MaskConditionInq(number, name, nullptr, nullptr, nullptr, nullptr, &stored), 1);
        EXPECT_EQ(stored, 0) << name;
    }
    // Both paths are needed after the data set is gone, so they are copied out before the reset.
    const std::string file = BaseFile(writer);
    const std::string header = path(dataSet->GetTxkaFileName());
    dataSet.reset();
    // Gate's number is 2, so storing 9 from outside separates the two: an answer of 9 can only
    // have been read from the file, not worked out from the condition's place.
    runPython(R"(
import netCDF4
nc = netCDF4.Dataset(')" +
              file + R"(', 'a')
nc['Gate'][...] = 9
nc.close()
)");

    TXDataSet reader(header.c_str(), 0);
    TXScheme* scheme = reader.OpenScheme("Wells", 0);
    ASSERT_NE(scheme, nullptr) << latestMessage(reader.err);
    const struct {
        int number;
        const char* name;
        short stored;
    } expected[] = {{0, "No_Mask", 0}, {1, "Dry", 1}, {2, "Gate", 9}};
    for (const auto& e : expected) {
        short stored = -1;
        ASSERT_EQ(
            scheme->MaskConditionInq(e.number, name, nullptr, nullptr, nullptr, nullptr, &stored),
            1);
        // Condition 2 is still Gate although its variable now holds 9, so lookups go by place and
        // not by the stored value.
        EXPECT_STREQ(name, e.name);
        EXPECT_EQ(stored, e.stored) << e.name;
    }
    // Neither condition was defined as the visual mask, so reopening finds none.
    EXPECT_EQ(scheme->GetVisualMaskID(), -1);
}

} // namespace

namespace {

// A scheme of five points with a masked scalar "Level" and conditions
// 0 "No_Mask", 1 "Dry" (masks), 2 "Gate" (does not mask until switched),
// written over one frame with the given condition numbers, then opened.
struct MaskedReads : SchemeFixture {
    // The scheme pointer below is obtained from this data set and is usable only while the set
    // exists.
    std::unique_ptr<TXDataSet> set;
    TXDiscrete* scheme = nullptr;

    // Reads five entries from codes, one for each point, so a shorter vector would be read past
    // its end. The checks inside are ASSERTs, which return from this method but not from the test
    // calling it. Callers therefore wrap it in ASSERT_NO_FATAL_FAILURE, as scheme may still be
    // null after a failure.
    void Write(const std::vector<short>& codes, bool referToOther) {
        TXDiscrete* writer = MakeDiscrete("Wells", 5);
        ASSERT_NE(writer, nullptr);
        ASSERT_EQ(writer->ConfigureLocations(0, 2, nullptr), 1);
        const int levelId = writer->DefineScalar("Level", nullptr, "m", nullptr, 1);
        ASSERT_GE(writer->DefineScalar("Other", nullptr, "m", nullptr, 1), 0);
        ASSERT_EQ(writer->ConfigureMasking(), 1);
        ASSERT_EQ(writer->DefineMaskCondition("Dry", nullptr, nullptr, "Fell dry", 1, nullptr), 1);
        ASSERT_EQ(writer->DefineMaskCondition("Gate", nullptr, nullptr, nullptr, 0, nullptr), 2);
        ASSERT_EQ(writer->ConfigureVarMask(levelId, 1), levelId);
        // Overrides which scalar the mask belongs to: the values are still written through Level's
        // ID, but the attribute names Other. The size includes the terminator, 6 characters in
        // all, and the attribute is set before EndDefine closes the definitions.
        if (referToOther) {
            const char other[] = "Other";
            ASSERT_EQ(writer->SetAttribute("Level-Mask", "Reference Variable to be Masked", NC_CHAR,
                                           sizeof other, other),
                      1);
        }
        ASSERT_EQ(writer->EndDefine(), 1) << latestMessage(writer->err);
        // Values of frame variables, the mask among them, are written between StartFrameWrite and
        // EndCurrentFrame, and this pair comes after EndDefine.
        ASSERT_EQ(writer->StartFrameWrite(0), 1);
        const float values[5] = {1, 2, 3, 4, 5};
        ASSERT_EQ(writer->WriteScalarArray("Level", 0, 4, values), 1);
        ASSERT_EQ(writer->WriteScalarArray("Other", 0, 4, values), 1);
        ASSERT_EQ(writer->WriteVarMask(levelId, 0, 4, codes.data()), 1)
            << latestMessage(writer->err);
        ASSERT_EQ(writer->EndCurrentFrame(), 1);
        const std::string header = path(dataSet->GetTxkaFileName());
        dataSet.reset();
        // The writing data set is gone by now, so the tests see masks and conditions rebuilt from
        // the files, not those left in memory by the writer.
        set = std::make_unique<TXDataSet>(header.c_str(), 2);
        scheme = dynamic_cast<TXDiscrete*>(set->OpenScheme("Wells", 0));
        ASSERT_NE(scheme, nullptr) << latestMessage(set->err);
        // Loads the frame that the reads by name in the tests refer to.
        ASSERT_EQ(scheme->ReadFrame(0, 2), 1);
    }
    std::vector<float> Read(const char* varName) {
        // Filled with -1, which isn't among the written values, so a point the read skipped would
        // stand out.
        std::vector<float> out(5, -1.0f);
        EXPECT_EQ(scheme->GetScalar(varName, 0, 4, out.data()), 1) << latestMessage(scheme->err);
        return out;
    }
};

// Masked points are NaN, and NaN doesn't equal itself, so vectors holding it can't be compared
// directly. Text can. The cast drops fractions, which is enough for the whole numbers used here.
std::string show(const std::vector<float>& values) {
    std::string text;
    for (float v : values)
        text += std::isnan(v) ? "nan " : std::to_string(static_cast<int>(v)) + " ";
    return text;
}

// The points carry conditions 0, 1, 2, 1, 0. The expected texts follow from which conditions are
// switched on: Dry covers points 1 and 3, Gate covers point 2.
TEST_F(MaskedReads, ActiveConditionsReplaceExactlyTheirPoints) {
    ASSERT_NO_FATAL_FAILURE(Write({0, 1, 2, 1, 0}, false));
    EXPECT_EQ(scheme->ExistsMaskforScheme(), 1);
    EXPECT_EQ(scheme->GetNumMaskConditions(), 3);
    // Automatic masking is off after opening, so the first read returns the values as written.
    EXPECT_EQ(show(Read("Level")), "1 2 3 4 5 ");
    // Automatic masking: the switch, also toggled by any other value.
    EXPECT_EQ(scheme->ToggleAutomaticVarMasking(5), 1);
    EXPECT_EQ(scheme->IsAutomaticVarMaskingOn(), 1);
    EXPECT_EQ(show(Read("Level")), "1 nan 3 nan 5 ");
    // Other has no mask variable, so the same switch leaves it alone.
    EXPECT_EQ(show(Read("Other")), "1 2 3 4 5 ");
    // A condition that does not mask takes effect once switched on.
    ASSERT_EQ(scheme->ChangeMaskCondition("Gate", 1), 1);
    EXPECT_EQ(show(Read("Level")), "1 nan nan nan 5 ");
    // Number 1 is Dry. With it off, points 1 and 3 come back while Gate still hides point 2.
    ASSERT_EQ(scheme->ChangeMaskCondition(short{1}, 0), 1);
    EXPECT_EQ(show(Read("Level")), "1 2 nan 4 5 ");
    EXPECT_EQ(scheme->ToggleAutomaticVarMasking(5), 1);
    EXPECT_EQ(scheme->IsAutomaticVarMaskingOn(), 0);
    EXPECT_EQ(show(Read("Level")), "1 2 3 4 5 ");
    // MaskVar itself, on values of points 1 to 3 that the caller holds.
    std::vector<float> values = {20, 30, 40, 99, 99};
    // The buffer begins at the first point asked for: values[0] is point 1. Points 1 to 3 carry
    // conditions 1, 2, 1 and just Gate is on, so 30 alone is replaced. The two 99s show that
    // nothing past the range is touched, and the call masks even though automatic masking is off.
    ASSERT_EQ(scheme->MaskVar(scheme->GetVarID("Level", ~0u), 1, 3, values.data()), 1);
    EXPECT_EQ(show(values), "20 nan 40 99 99 ");
    // The conditions as the file holds them.
    char comment[257];
    short flag = -1, stored = -1;
    ASSERT_EQ(scheme->MaskConditionInq(1, nullptr, nullptr, nullptr, comment, &flag, &stored), 1);
    EXPECT_STREQ(comment, "Fell dry");
    // Dry was switched off and Gate on above, yet the flags read 1 and 0 as they were defined,
    // since switching doesn't reach the file.
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(stored, 1);
    ASSERT_EQ(scheme->MaskConditionInq(2, nullptr, nullptr, nullptr, comment, &flag, &stored), 1);
    EXPECT_STREQ(comment, "NULL");
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(scheme->GetVisualMaskID(), -1);
}

TEST_F(MaskedReads, NumbersOutsideTheConditionsAreReported) {
    // The scheme has conditions 0 to 2, so the 7 at point 1 matches none of them. Writing accepts
    // it; the error comes when the mask is applied.
    ASSERT_NO_FATAL_FAILURE(Write({0, 7, 1, 0, 0}, false));
    std::vector<float> values = {1, 2, 3, 4, 5};
    EXPECT_EQ(scheme->MaskVar(scheme->GetVarID("Level", ~0u), 0, 4, values.data()), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Invalid Mask Condition 7 : Level");
    EXPECT_EQ(latestCode(scheme->err), 44);
    // The points it could check are still masked.
    EXPECT_EQ(show(values), "1 2 nan 4 5 ");
    struct Range {
        int32_t from, to;
    } bad[] = {{3, 1}, {0, 5}};
    for (const Range& r : bad) {
        EXPECT_EQ(scheme->MaskVar(scheme->GetVarID("Level", ~0u), r.from, r.to, values.data()), -1);
        EXPECT_EQ(latestMessage(scheme->err),
                  "Unable to use Masking Info (From: " + std::to_string(r.from) +
                      "  To: " + std::to_string(r.to) + ")");
    }
}

// On opening, the reference attribute decides which scalar a mask belongs to, ahead of the mask's
// own name. "Level-Mask" refers to Other here, so points 0 and 1 of Other are hidden and Level
// ends up without a mask.
TEST_F(MaskedReads, MaskVariableTiedByItsReference) {
    ASSERT_NO_FATAL_FAILURE(Write({1, 1, 0, 0, 0}, true));
    ASSERT_EQ(scheme->ToggleAutomaticVarMasking(1), 1);
    EXPECT_EQ(show(Read("Other")), "nan nan 3 4 5 ");
    EXPECT_EQ(scheme->ExistsMaskforVar(scheme->GetVarID("Level", ~0u)), 0);
}

// Every kind rebuilds its data mask when it is opened, and so does a scheme
// opened without a kind of its own.
TEST_F(DataMasks, EveryKindReadsItsMaskOnOpening) {
    // Each kind comes with two ways to get a scheme: create defines it in the data set, and bare
    // builds an empty object that OpenGenericScheme fills later. create returns null if any
    // configuring step fails, so one check in the loop covers them all.
    struct Kind {
        const char* name;
        std::function<TXScheme*(TXDataSet&)> create;
        std::function<std::unique_ptr<TXScheme>()> bare;
    } kinds[] = {
        {"Grid",
         [](TXDataSet& set) {
             TXScheme* s = set.CreateGrid("Grid", nullptr, "Air", 3, 2, 1, nullptr, nullptr);
             return s != nullptr && s->ConfigureLocations(0, 1, "meters") == 1 ? s : nullptr;
         },
         [] { return std::make_unique<TXGrid2>(); }},
        {"Wells",
         [](TXDataSet& set) {
             TXScheme* s = set.CreateDiscrete("Wells", nullptr, "Stations", 5, nullptr, nullptr);
             return s != nullptr && s->ConfigureLocations(0, 2, nullptr) == 1 ? s : nullptr;
         },
         [] { return std::make_unique<TXDiscrete>(); }},
        {"Drift",
         [](TXDataSet& set) {
             TXScheme* s = set.CreateParticle("Drift", nullptr, "Plume", 5, nullptr, nullptr);
             return s != nullptr && s->ConfigureLocations(1, 2, nullptr) == 1 ? s : nullptr;
         },
         [] { return std::make_unique<TXParticle>(); }},
        {"Estuary",
         [](TXDataSet& set) -> TXScheme* {
             auto* s = dynamic_cast<txTIN_c*>(
                 set.CreateTIN("Estuary", nullptr, "Water", nullptr, nullptr));
             return s != nullptr && s->ConfigureTIN(0, 4, 2, 1) >= 0 &&
                            s->ConfigureLocations(0, 1, "meters") == 1
                        ? s
                        : nullptr;
         },
         [] { return std::make_unique<txTIN_c>(); }},
    };
    // The schemes are created in the order of the table, and the second loop relies on it: the
    // table index there doubles as the scheme's number in the data set.
    for (const Kind& kind : kinds) {
        TXScheme* writer = kind.create(*dataSet);
        ASSERT_NE(writer, nullptr) << kind.name << ": " << latestMessage(dataSet->err);
        const int level = writer->DefineScalar("Level", nullptr, "m", nullptr, 1);
        ASSERT_GE(level, 0) << kind.name << ": " << latestMessage(writer->err);
        ASSERT_EQ(writer->ConfigureMasking(), 1) << kind.name;
        ASSERT_EQ(writer->DefineMaskCondition("Dry", nullptr, nullptr, nullptr, 1, nullptr), 1)
            << kind.name << ": " << latestMessage(writer->err);
        ASSERT_EQ(writer->ConfigureVarMask(level, 1), level) << kind.name;
        ASSERT_EQ(writer->EndDefine(), 1) << kind.name << ": " << latestMessage(writer->err);
    }
    const std::string header = path(dataSet->GetTxkaFileName());
    dataSet.reset();

    TXDataSet set(header.c_str(), 2);
    ASSERT_EQ(set.Is_Valid(), 1) << latestMessage(set.err);
    for (int number = 0; number < 4; ++number) {
        const Kind& kind = kinds[number];
        TXScheme* opened = set.OpenScheme(kind.name, 0);
        ASSERT_NE(opened, nullptr) << kind.name << ": " << latestMessage(set.err);
        std::unique_ptr<TXScheme> bare = kind.bare();
        // Opens the scheme by number on an object the data set didn't make, handing over the set's
        // own file ID, path and address. The object is declared inside the loop, so it is gone
        // before the set is.
        bare->OpenGenericScheme(nullptr, set.GetTxkaID(), number, set.GetCurrentPath(), &set);
        ASSERT_EQ(bare->Is_Valid(), 1) << kind.name << ": " << latestMessage(bare->err);
        for (TXScheme* scheme : {opened, bare.get()}) {
            EXPECT_EQ(scheme->ExistsMaskforScheme(), 1) << kind.name;
            // The two are No_Mask, which ConfigureMasking adds, and Dry.
            EXPECT_EQ(scheme->GetNumMaskConditions(), 2) << kind.name;
            const TXVar_c* level = scheme->GetVarRec("Level", ~0u);
            ASSERT_NE(level, nullptr) << kind.name;
            EXPECT_EQ(level->GetMaskVarID(), scheme->GetVarID("Level-Mask", ~0u)) << kind.name;
            // Needed beside the comparison above: if the mask variable weren't found, both sides
            // could be the same negative ID and would still compare equal.
            EXPECT_GE(level->GetMaskVarID(), 0) << kind.name;
        }
    }
}

// A grid built on its own, without a data set, has no mask. Both forms of the call answer 1 and
// the switch still stays off, so the return value doesn't tell whether masking is on;
// IsAutomaticVarMaskingOn does.
TEST(MaskSwitch, StaysOffWithoutAMask) {
    quor_test::ScratchDir dir;
    TXGrid grid("g", "g", 2, 2, 1);
    EXPECT_EQ(grid.ToggleAutomaticVarMasking(1), 1);
    EXPECT_EQ(grid.IsAutomaticVarMaskingOn(), 0);
    EXPECT_EQ(grid.ToggleAutomaticVarMasking(5), 1);
    EXPECT_EQ(grid.IsAutomaticVarMaskingOn(), 0);
}

} // namespace

#pragma once

// A scheme kind for the variable tests: a grid of nx by ny points (frame
// dimension, NumberXPoints, NumberYPoints) in one open netCDF file, with the
// frame tables and variable table the variables read.  It defines variables
// straight into its file, as a scheme's definitions would.

#include <gtest/gtest.h>
#include <netcdf.h>

#include <memory>
#include <string>
#include <vector>

#include "tolix/element.h"
#include "tolix/mask_condition.h"
#include "tolix/mask_info.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/virtual_variables.h"

// The netCDF default fill value of a float, as a variable without its own fill holds it.
inline constexpr float floatFill = 9.969209968386869e36f;

// An element type whose count dimension is given directly.
class TestElement : public mElement_c {
public:
    TestElement(const char* elementName, int countDim, int memberDim) {
        SetElementTypeName(elementName);
        countDimension = countDim;
        memberDimension = memberDim;
    }
};

class VariableTestScheme : public TXScheme {
public:
    // Creates the file with the grid dimensions, in define mode.
    VariableTestScheme(const std::string& path, int32_t nx, int32_t ny, int extraLength = 0)
        : TXScheme("Grid", "grid") {
        ncopts = 0; // as a data set runs netCDF: quiet, and never ending the process
        ncid = TXCreateFile(path.c_str(), NC_CLOBBER);
        EXPECT_GE(ncid, 0);
        baseFileID = ncid;
        fileIDs.push_back(ncid);
        frameDimension = AddDimension("FrameNumber", NC_UNLIMITED);
        dimensions.SetFrameDimID(frameDimension);
        xDimension = AddDimension("NumberXPoints", nx);
        yDimension = AddDimension("NumberYPoints", ny);
        dimensions.SetXDimID(xDimension);
        dimensions.SetYDimID(yDimension);
        if (extraLength > 0)
            extraDimension = AddDimension("Extra-len", extraLength);
        numberOfDimensions = 2;
        frameXPoints = {nx};
        frameYPoints = {ny};
        readXPoints = nx;
        readYPoints = ny;
        // The grid's points are element 0; variables over them are scalars
        // when they hold floats.
        elements.push_back(std::make_unique<TestElement>("NumberofPoints", yDimension, xDimension));
        variables.resize(3); // ids 0 to 2 are held for the locations
        defineState = 1;
    }
    ~VariableTestScheme() override { Close(); }

    int Create(int, int, TXDataSet*, char*, char*, char*) override { return -1; }
    int Create(int, int, TXDataSet*) override { return -1; }
    int Open(char*, int, int, char*, int, TXDataSet*) override { return -1; }
    int ConfigureDatasetAsDerivedOffBaseGrid(TXScheme*) override { return 1; }
    int ConfigureDatasetAsDerivedVariables(TXScheme*) override { return 1; }
    int WriteDefinitions() override { return 1; }
    int DoLinesExist() override { return 0; }
    int GetNodeElementID() override { return -1; }
    int IsNodeVar(TXVar_c*) override { return 0; }
    int EndFrame() override { return 1; }
    int FrameAlloc() override { return 1; }
    int SyncUpdate() override { return 1; }
    int SetVL(short) override { return 1; }
    int Rename(char*, int) override { return 1; }

    int AddDimension(const char* dimName, int32_t length) {
        const int id = TXDimensionDefine(ncid, dimName, length);
        EXPECT_GE(id, 0) << dimName;
        return dimensions.Add(dimName, 0, length == NC_UNLIMITED ? 0 : length, id);
    }

    // Defines a variable over the given dimension-table indexes (the frame
    // dimension first when it varies by frame) and puts it into the table.
    template <class Var>
    Var* Define(const char* varName, nc_type type, std::vector<int> dims, uint32_t kindFlags = 0) {
        auto record = std::make_unique<Var>();
        record->SetVarName(varName);
        record->SetTypes(type, type);
        record->SetScheme(this);
        // Roles: 0 the frame, 1 X, 2 Y; any other dimension its position
        // among the non-frame dimensions, from 1.  Grids keep netCDF order
        // Y, X: roles follow the dimension, not the place.
        std::vector<int> roles;
        int position = 0;
        for (int d : dims) {
            if (d == frameDimension) {
                roles.push_back(0);
                continue;
            }
            ++position;
            roles.push_back(d == xDimension ? 1 : d == yDimension ? 2 : position);
        }
        record->SetDimensions(static_cast<int>(dims.size()), dims.data(), roles.data());
        record->SetVarFlags(kindFlags == 0 ? TXVarPlain : kindFlags);
        record->SetVarID(static_cast<int>(variables.size()));
        Var* raw = record.get();
        variables.push_back(std::move(record));
        EXPECT_EQ(raw->ConfigureVarRecord(), 1);
        raw->SetDefaultFillValue();
        return raw;
    }

    // Defines every variable in the file in its storage type with its
    // "_FillValue" and packing attributes, then the pending attributes, and
    // leaves define mode.
    // cleanAttributes false: a pending attribute is expected to be refused.
    void EndDefine(bool cleanAttributes = true) {
        for (auto& record : variables) {
            // Vectors and virtual variables have no values in the file.
            if (!record || record->IsVector() ||
                dynamic_cast<TXVirtualScalar_c*>(record.get()) != nullptr)
                continue;
            int dims[TXVar_c::MaxDims];
            for (int i = 0; i < record->GetNumDims(); ++i)
                dims[i] = record->GetDimID(i);
            record->SetnetCDFVarID(TXVariableDefine(
                ncid, record->GetVarName(), record->GetStorageType(), record->GetNumDims(), dims));
            ASSERT_GE(record->GetnetCDFVarID(), 0) << record->GetVarName();
            unsigned char fill[8] = {};
            ASSERT_EQ(record->AssignStorageTypeFill(fill), 1);
            TXWriteAttribute(ncid, record->GetnetCDFVarID(), "_FillValue", record->GetStorageType(),
                             1, fill);
            if (record->HasScaleOffset()) {
                const float scale = record->GetScaleFactor();
                const float offset = record->GetAddOffset();
                TXWriteAttribute(ncid, record->GetnetCDFVarID(), "scale_factor", NC_FLOAT, 1,
                                 &scale);
                TXWriteAttribute(ncid, record->GetnetCDFVarID(), "add_offset", NC_FLOAT, 1,
                                 &offset);
            }
            const int written = record->WriteAttributes(ncid);
            if (cleanAttributes) {
                EXPECT_EQ(written, 1) << record->GetVarName();
            }
        }
        ASSERT_EQ(TXDefineToggle(0, ncid), 0);
        defineState = -11;
    }

    // Starts frame f (record f of the one file) and makes it the write frame.
    void StartFrame(int32_t f) {
        frameFileNumbers.push_back(0);
        frameInternalNumbers.push_back(static_cast<short>(f));
        if (f > 0) {
            frameXPoints.push_back(frameXPoints.back());
            frameYPoints.push_back(frameYPoints.back());
        }
        dimensions.SetFrame(f, -1, -1);
        totalFrames = f + 1;
        writeFrame = f;
    }

    void Close() {
        if (ncid >= 0)
            TXCloseFile(ncid);
        ncid = -1;
        baseFileID = -1;
        fileIDs.assign(fileIDs.size(), -1);
    }

    // Lets a dimension vary and gives it a length in a frame.
    void SetFrameLength(int32_t frame, int dim, int32_t length) {
        dimensions.SetTimeVarFlag(dim, 1);
        EXPECT_EQ(dimensions.SetFrame(frame, dim, length), 1);
    }
    // Gives frame 0 other point counts than its file holds, as a damaged
    // header may.
    void SetFramePoints(int32_t nx, int32_t ny) {
        frameXPoints = {nx};
        frameYPoints = {ny};
    }
    void SetMaxMinFile(int id) { maxMinFileID = id; }
    void SetMaskInfo(std::unique_ptr<TXMaskInfo_c> info) { maskInfo = std::move(info); }
    void SetGribGDSVar(int id) { gribGDSVarID = id; }
    void SetXLoc(int id) { xLocID = id; }
    void SetYLoc(int id) { yLocID = id; }
    void SetZLoc(int id) { zLocID = id; }
    void SetDefineState(short state) { defineState = state; }
    // Empties the error stack (it keeps at most ten entries).
    void ClearErrors() { err.KillErr(-9); }
    // The newest error text, or "" with no entry.
    std::string LastError() const {
        char text[TXErrMessageBufferSize] = {};
        int origin = 0;
        int code = 0;
        int netcdf = 0;
        if (err.GetErr(text, &origin, &code, &netcdf, -1) != 1)
            return "";
        return text;
    }
    int LastCode() const {
        char text[TXErrMessageBufferSize] = {};
        int origin = 0;
        int code = -1;
        int netcdf = 0;
        err.GetErr(text, &origin, &code, &netcdf, -1);
        return code;
    }

    int ncid = -1;
    int extraDimension = -1;
};

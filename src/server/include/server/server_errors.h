#pragma once

#include "server/enclosure.h"
#include "ssclib/ss_error.h"

#include <cstdint>
#include <string>

// The graphics server's message table (area 10), codes 0 to 91.
extern const ErrorTextEntry ServerMessageTable[];

// The server's errors: area 10, texts from ServerMessageTable, reported in the
// front end's messages window and the debug log. When no program name is set
// yet, the server's own name (once start-up has recorded it) becomes it.
class quorErr : public ssError {
public:
    // Stores the arguments unchanged.
    quorErr(const char* file, int line, int area, int code, const char* message);

    // Reports once through msgprintf with "%s\n" and the full text.
    void Report() override;

protected:
    // Area 10 and an already formatted table text, "$FL" expanded.
    quorErr(const char* file, int line, int code, const char* tableText);
};

// A container error caught by the server: its text goes to the message log
// with "%s\n".
void ReportContainerError(const clibError& error);

// Errors for the messages window; reported as quorErr.
class quorMsgErr : public quorErr {
public:
    quorMsgErr(const char* file, int line, int area, int code, const char* message);

protected:
    quorMsgErr(const char* file, int line, int code, const char* tableText);
};

// Errors shown in a pop-up.
class quorPopupErr : public quorErr {
public:
    quorPopupErr(const char* file, int line, int area, int code, const char* message);

    // Reports once through puprintf, kind 0, with "%s" and the full text.
    void Report() override;

protected:
    quorPopupErr(const char* file, int line, int code, const char* tableText);
};

// Errors shown in a pop-up and in the messages window.
class quorBothErr : public quorErr {
public:
    quorBothErr(const char* file, int line, int area, int code, const char* message);

    // Reports once: the pop-up first, then the messages-window line.
    void Report() override;

protected:
    quorBothErr(const char* file, int line, int code, const char* tableText);
};

// Whether the error's report shows it in a pop-up (an error of the pop-up kinds above).
bool ReportedInPopup(const ssError& error);

// Errors of the interpolation code: area 10, texts from ServerMessageTable,
// reported on the standard error stream as ssError.
class intergridExc : public ssError {
public:
    // Stores the arguments unchanged.
    intergridExc(const char* file, int line, int code, const char* message);

protected:
    // Message = the table text of code, "$FL" expanded.
    intergridExc(const char* file, int line, int code);
};

// The named errors of the server (table code in brackets). Each takes the
// file and line of the raising statement and, where its text has
// placeholders, their values in order. A null text value counts as empty.

// [0] Raised by no operation; handlers of colour-bar look-ups catch it.
class ErrColBar_NoId : public quorErr {
public:
    ErrColBar_NoId(const char* file, int line, int colorBarId);
};

// [1]
class ErrColBar_NoObject : public quorPopupErr {
public:
    ErrColBar_NoObject(const char* file, int line);
};

// [2]
class ErrColorMngr_BadIndex : public quorMsgErr {
public:
    ErrColorMngr_BadIndex(const char* file, int line);
};

// [3]
class ErrColorMngr_NoColors : public quorMsgErr {
public:
    ErrColorMngr_NoColors(const char* file, int line, int colorCount);
};

// [4]
class ErrCoord_NullCur : public quorMsgErr {
public:
    ErrCoord_NullCur(const char* file, int line);
};

// [6]
class ErrCoord_MissMatched : public quorMsgErr {
public:
    ErrCoord_MissMatched(const char* file, int line);
};

// [7]
class ErrCoord_Size : public quorMsgErr {
public:
    ErrCoord_Size(const char* file, int line);
};

// [8]
class ErrCoord_Unknown : public quorBothErr {
public:
    ErrCoord_Unknown(const char* file, int line, int coordType);
};

// [9]
class ErrData_BadCellCount : public quorMsgErr {
public:
    ErrData_BadCellCount(const char* file, int line, const char* dataSetName);
};

// [10]
class ErrData_BadDataType : public quorMsgErr {
public:
    ErrData_BadDataType(const char* file, int line);
};

// [11]
class ErrData_BadTimeChart : public quorBothErr {
public:
    ErrData_BadTimeChart(const char* file, int line, const char* dataSetName);
};

// [14]
class ErrData_NoClass : public quorMsgErr {
public:
    ErrData_NoClass(const char* file, int line, int dataClassId);
};

// [15]
class ErrData_NoDiscrete : public quorMsgErr {
public:
    ErrData_NoDiscrete(const char* file, int line, int dataSetId);
};

// [16]
class ErrData_NoGrid : public quorMsgErr {
public:
    ErrData_NoGrid(const char* file, int line, int dataSetId);
};

// [17]
class ErrData_NoScheme : public quorMsgErr {
public:
    ErrData_NoScheme(const char* file, int line, int dataSetId);
};

// [18]
class ErrData_NoParticle : public quorMsgErr {
public:
    ErrData_NoParticle(const char* file, int line, int dataSetId);
};

// [20]
class ErrData_NoScalar : public quorMsgErr {
public:
    ErrData_NoScalar(const char* file, int line, const char* scalarName);
};

// [21]
class ErrData_NoTIN : public quorMsgErr {
public:
    ErrData_NoTIN(const char* file, int line, int dataSetId);
};

// [22]
class ErrData_NoVector : public quorMsgErr {
public:
    ErrData_NoVector(const char* file, int line, const char* vectorName);
};

// [23]
class ErrData_SchemeOpen : public quorBothErr {
public:
    ErrData_SchemeOpen(const char* file, int line, const char* dataSetName, const char* fileName);
};

// [26] Its text begins with "$FL".
class ErrDContain_BadOrder : public quorMsgErr {
public:
    ErrDContain_BadOrder(const char* file, int line, int ordering);
};

// [28]
class ErrFrame_NoFrames : public quorMsgErr {
public:
    ErrFrame_NoFrames(const char* file, int line);
};

// [35]
class ErrIso_NoData : public quorMsgErr {
public:
    ErrIso_NoData(const char* file, int line, const char* objectName);
};

// [36]
class ErrIso_NoGrid : public quorMsgErr {
public:
    ErrIso_NoGrid(const char* file, int line, const char* objectName);
};

// [39]
class ErrGP_BadIconId : public quorMsgErr {
public:
    ErrGP_BadIconId(const char* file, int line, int iconId);
};

// [40]
class ErrMap_BadFormat : public quorBothErr {
public:
    ErrMap_BadFormat(const char* file, int line, const char* mapFileName);
};

// [42]
class ErrMap_NoData : public quorMsgErr {
public:
    ErrMap_NoData(const char* file, int line);
};

// [43]
class ErrMap_NoMap : public quorBothErr {
public:
    ErrMap_NoMap(const char* file, int line);
};

// [44]
class ErrMap_NoOpen : public quorBothErr {
public:
    ErrMap_NoOpen(const char* file, int line, const char* mapFileName);
};

// [45] The data file's name and the data library's error text.
class ErrTOLIX_DataSet : public quorBothErr {
public:
    ErrTOLIX_DataSet(const char* file, int line, const char* fileName, const char* libraryText);
};

// [46] The scheme's name and the data library's error text.
class ErrTOLIX_Scheme : public quorBothErr {
public:
    ErrTOLIX_Scheme(const char* file, int line, const char* schemeName, const char* libraryText);
};

// [47]
class ErrTOLIX_NoMaxMins : public quorBothErr {
public:
    // `missing` says which file was looked for where ("Sample.1.MXM is not in /data").
    ErrTOLIX_NoMaxMins(const char* file, int line, const char* dataSetName, const char* missing);
};

// [48]
class ErrML_Alloc : public quorMsgErr {
public:
    ErrML_Alloc(const char* file, int line, int bytesRequested);
};

// [49]
class ErrML_NoReUse : public quorMsgErr {
public:
    ErrML_NoReUse(const char* file, int line);
};

// [50]
class ErrML_NoSpace : public quorMsgErr {
public:
    ErrML_NoSpace(const char* file, int line);
};

// [52]
class ErrObject_Find : public quorMsgErr {
public:
    ErrObject_Find(const char* file, int line, int32_t objectId);
};

// [53]
class ErrObject_Name : public quorMsgErr {
public:
    ErrObject_Name(const char* file, int line, const char* objectName);
};

// [54]
class ErrObject_NoColorBar : public quorBothErr {
public:
    ErrObject_NoColorBar(const char* file, int line, const char* objectName);
};

// [56]
class ErrOperator_Find : public quorMsgErr {
public:
    ErrOperator_Find(const char* file, int line, int32_t operatorId);
};

// [61]
class ErrPart_NoData : public quorMsgErr {
public:
    ErrPart_NoData(const char* file, int line);
};

// [69]
class ErrSaveConf_NoScheme : public quorMsgErr {
public:
    ErrSaveConf_NoScheme(const char* file, int line);
    // With why no data set was found for the object, as "it draws from data set 'Winds' of
    // /data/Sample.TLX, which is left out": the text goes on with it after a colon.
    ErrSaveConf_NoScheme(const char* file, int line, const std::string& why);

    const std::string& Why() const { return why_; }

private:
    std::string why_;
};

// [70]
class ErrSaveConf_NoSchemeInfo : public quorMsgErr {
public:
    ErrSaveConf_NoSchemeInfo(const char* file, int line);
};

// [73]
class ErrScale_EmptyList : public quorMsgErr {
public:
    ErrScale_EmptyList(const char* file, int line);
};

// [75]
class ErrSlice_BadRatio : public quorMsgErr {
public:
    ErrSlice_BadRatio(const char* file, int line);
};

// [76]
class ErrSlice_BadVector : public quorMsgErr {
public:
    ErrSlice_BadVector(const char* file, int line, const char* sliceName);
};

// [77]
class ErrSlice_NoData : public quorMsgErr {
public:
    ErrSlice_NoData(const char* file, int line);
};

// [78]
class ErrSlice_NoMaxMin : public quorMsgErr {
public:
    ErrSlice_NoMaxMin(const char* file, int line, const char* name);
};

// [79]
class ErrSGL_BadCurs : public quorMsgErr {
public:
    ErrSGL_BadCurs(const char* file, int line);
};

// [80]
class ErrTool_NoCoords : public quorMsgErr {
public:
    ErrTool_NoCoords(const char* file, int line);
};

// [81]
class ErrTool_NoTool : public quorMsgErr {
public:
    ErrTool_NoTool(const char* file, int line, int toolId);
};

// [90]
class ExcNotAPlane : public intergridExc {
public:
    ExcNotAPlane(const char* file, int line);
};

// [91]
class ExcInterpolatePts : public intergridExc {
public:
    ExcInterpolatePts(const char* file, int line);

    // The finished location record of the point.
    Enclosure_t record{};
};

/*
 * Builds the server's errors and decides where each is shown. A specific error passes its code and
 * values through ServerText, which formats the entry of ServerMessageTable, and hands the text to
 * a base class that fixes the output: message line, pop-up or both. Report then sends the full
 * text through msgprintf or puprintf and marks the error, so that a second Report stays silent.
 * The intergridExc family stands beside quorErr, directly under ssError, so a handler for quorErr
 * does not catch it.
 */
#include "server/server_errors.h"

#include "server/message_output.h"
#include "server/program_name.h"

namespace {

// A text value for a "%s" placeholder; null formats as empty.
const char* Text(const char* value) {
    // Passing null for a "%s" is undefined in the printf family, so names that may be missing go
    // through here before they are formatted.
    return value ? value : "";
}

// The table text of code formatted with the given values.
template <typename... Values> const char* ServerText(int code, Values... values) {
    // The values travel as variadic arguments, so the compiler does not check them against the
    // table: their number, order and types must fit the placeholders of that code's text.
    return ssFormatError(ServerMessageTable, code, values...);
}

// The full text of an error for the output routines.
struct FullText {
    // Holds its own string for as long as the object lives, so the pointer from c_str stays good
    // through the output calls. It must not be kept beyond the FullText.
    explicit FullText(const ssError& error) : text(error.GetText()) {}
    const char* c_str() const {
        const char* value = text;
        return value ? value : "";
    }
    ssString text;
};

} // namespace

// The area is the caller's choice here and the message is taken as given, without ExpandFileLine.
// The program name is null until one has been recorded.
quorErr::quorErr(const char* file, int line, int area, int code, const char* message)
    : ssError(ServerProgramName(), file, line, area, code, message) {}

// For text from the server's table: the area is fixed to ssErrorAreaServer, and the file and line
// are expanded once the base holds them and the text.
quorErr::quorErr(const char* file, int line, int code, const char* tableText)
    : ssError(ServerProgramName(), file, line, ssErrorAreaServer, code, tableText) {
    ExpandFileLine();
}

void quorErr::Report() {
    // An error may pass through several handlers that each call Report; the mark set at the end
    // lets just the first one print.
    if (Reported())
        return;
    const FullText text(*this);
    // The text goes in as an argument, not as the format, so a percent sign in it, as in a file
    // named "50%done", is printed and not read as a placeholder.
    msgprintf(0, 0, "%s\n", text.c_str());
    MarkReported();
}

// Unlike the Report methods, this checks and sets no mark: two calls with the same error print it
// twice. The local string keeps the text alive while it is printed, and a null text gives an empty
// line.
void ReportContainerError(const clibError& error) {
    const ssString text = error.GetText();
    const char* value = text;
    msgprintf(0, 0, "%s\n", value ? value : "");
}

quorMsgErr::quorMsgErr(const char* file, int line, int area, int code, const char* message)
    : quorErr(file, line, area, code, message) {}

quorMsgErr::quorMsgErr(const char* file, int line, int code, const char* tableText)
    : quorErr(file, line, code, tableText) {}

quorPopupErr::quorPopupErr(const char* file, int line, int area, int code, const char* message)
    : quorErr(file, line, area, code, message) {}

quorPopupErr::quorPopupErr(const char* file, int line, int code, const char* tableText)
    : quorErr(file, line, code, tableText) {}

// Replaces the message line with a pop-up. No line end is added, as a pop-up stands alone, while
// text for the message line needs one to close its line.
void quorPopupErr::Report() {
    if (Reported())
        return;
    const FullText text(*this);
    puprintf(0, 0, kServerPopupFailure, "%s", text.c_str());
    MarkReported();
}

quorBothErr::quorBothErr(const char* file, int line, int area, int code, const char* message)
    : quorErr(file, line, area, code, message) {}

quorBothErr::quorBothErr(const char* file, int line, int code, const char* tableText)
    : quorErr(file, line, code, tableText) {}

// One copy of the text serves both outputs, the pop-up first. The mark is shared, so it is set
// after both are done; a check between them would lose the message line.
void quorBothErr::Report() {
    if (Reported())
        return;
    const FullText text(*this);
    puprintf(0, 0, kServerPopupFailure, "%s", text.c_str());
    msgprintf(0, 0, "%s\n", text.c_str());
    MarkReported();
}

// Looks at the class and not at the mark, so the answer is the same before and after Report.
// Derived classes count: ErrMap_NoMap gives true, ErrMap_NoData false. The pointer form of
// dynamic_cast yields null on a mismatch where the reference form would throw.
bool ReportedInPopup(const ssError& error) {
    return dynamic_cast<const quorPopupErr*>(&error) != nullptr ||
           dynamic_cast<const quorBothErr*>(&error) != nullptr;
}

intergridExc::intergridExc(const char* file, int line, int code, const char* message)
    : ssError(ServerProgramName(), file, line, ssErrorAreaServer, code, message) {}

// Takes its text from the table by code alone, so a code used here must have a text without
// placeholders. The constructor above takes a finished message instead and does not expand it.
intergridExc::intergridExc(const char* file, int line, int code)
    : ssError(ServerProgramName(), file, line, ssErrorAreaServer, code, ServerText(code)) {
    ExpandFileLine();
}

// The code is given twice, once to be stored in the error and once to pick the text. The two must
// stay equal, here and in the classes below, or the error carries another code's text.
ErrColBar_NoId::ErrColBar_NoId(const char* file, int line, int colorBarId)
    : quorErr(file, line, 0, ServerText(0, colorBarId)) {}

ErrColBar_NoObject::ErrColBar_NoObject(const char* file, int line)
    : quorPopupErr(file, line, 1, ServerText(1)) {}

ErrColorMngr_BadIndex::ErrColorMngr_BadIndex(const char* file, int line)
    : quorMsgErr(file, line, 2, ServerText(2)) {}

ErrColorMngr_NoColors::ErrColorMngr_NoColors(const char* file, int line, int colorCount)
    : quorMsgErr(file, line, 3, ServerText(3, colorCount)) {}

ErrCoord_NullCur::ErrCoord_NullCur(const char* file, int line)
    : quorMsgErr(file, line, 4, ServerText(4)) {}

ErrCoord_MissMatched::ErrCoord_MissMatched(const char* file, int line)
    : quorMsgErr(file, line, 6, ServerText(6)) {}

ErrCoord_Size::ErrCoord_Size(const char* file, int line)
    : quorMsgErr(file, line, 7, ServerText(7)) {}

ErrCoord_Unknown::ErrCoord_Unknown(const char* file, int line, int coordType)
    : quorBothErr(file, line, 8, ServerText(8, coordType)) {}

ErrData_BadCellCount::ErrData_BadCellCount(const char* file, int line, const char* dataSetName)
    : quorMsgErr(file, line, 9, ServerText(9, Text(dataSetName))) {}

ErrData_BadDataType::ErrData_BadDataType(const char* file, int line)
    : quorMsgErr(file, line, 10, ServerText(10)) {}

ErrData_BadTimeChart::ErrData_BadTimeChart(const char* file, int line, const char* dataSetName)
    : quorBothErr(file, line, 11, ServerText(11, Text(dataSetName))) {}

ErrData_NoClass::ErrData_NoClass(const char* file, int line, int dataClassId)
    : quorMsgErr(file, line, 14, ServerText(14, dataClassId)) {}

ErrData_NoDiscrete::ErrData_NoDiscrete(const char* file, int line, int dataSetId)
    : quorMsgErr(file, line, 15, ServerText(15, dataSetId)) {}

ErrData_NoGrid::ErrData_NoGrid(const char* file, int line, int dataSetId)
    : quorMsgErr(file, line, 16, ServerText(16, dataSetId)) {}

ErrData_NoScheme::ErrData_NoScheme(const char* file, int line, int dataSetId)
    : quorMsgErr(file, line, 17, ServerText(17, dataSetId)) {}

ErrData_NoParticle::ErrData_NoParticle(const char* file, int line, int dataSetId)
    : quorMsgErr(file, line, 18, ServerText(18, dataSetId)) {}

ErrData_NoScalar::ErrData_NoScalar(const char* file, int line, const char* scalarName)
    : quorMsgErr(file, line, 20, ServerText(20, Text(scalarName))) {}

ErrData_NoTIN::ErrData_NoTIN(const char* file, int line, int dataSetId)
    : quorMsgErr(file, line, 21, ServerText(21, dataSetId)) {}

ErrData_NoVector::ErrData_NoVector(const char* file, int line, const char* vectorName)
    : quorMsgErr(file, line, 22, ServerText(22, Text(vectorName))) {}

// Both values are strings, so swapping them would still compile and only show as a wrong message:
// the data set's name comes first, then the file's.
ErrData_SchemeOpen::ErrData_SchemeOpen(const char* file, int line, const char* dataSetName,
                                       const char* fileName)
    : quorBothErr(file, line, 23, ServerText(23, Text(dataSetName), Text(fileName))) {}

ErrDContain_BadOrder::ErrDContain_BadOrder(const char* file, int line, int ordering)
    : quorMsgErr(file, line, 26, ServerText(26, ordering)) {}

ErrFrame_NoFrames::ErrFrame_NoFrames(const char* file, int line)
    : quorMsgErr(file, line, 28, ServerText(28)) {}

ErrIso_NoData::ErrIso_NoData(const char* file, int line, const char* objectName)
    : quorMsgErr(file, line, 35, ServerText(35, Text(objectName))) {}

ErrIso_NoGrid::ErrIso_NoGrid(const char* file, int line, const char* objectName)
    : quorMsgErr(file, line, 36, ServerText(36, Text(objectName))) {}

ErrGP_BadIconId::ErrGP_BadIconId(const char* file, int line, int iconId)
    : quorMsgErr(file, line, 39, ServerText(39, iconId)) {}

ErrMap_BadFormat::ErrMap_BadFormat(const char* file, int line, const char* mapFileName)
    : quorBothErr(file, line, 40, ServerText(40, Text(mapFileName))) {}

ErrMap_NoData::ErrMap_NoData(const char* file, int line)
    : quorMsgErr(file, line, 42, ServerText(42)) {}

ErrMap_NoMap::ErrMap_NoMap(const char* file, int line)
    : quorBothErr(file, line, 43, ServerText(43)) {}

ErrMap_NoOpen::ErrMap_NoOpen(const char* file, int line, const char* mapFileName)
    : quorBothErr(file, line, 44, ServerText(44, Text(mapFileName))) {}

ErrTOLIX_DataSet::ErrTOLIX_DataSet(const char* file, int line, const char* fileName,
                                   const char* libraryText)
    : quorBothErr(file, line, 45, ServerText(45, Text(fileName), Text(libraryText))) {}

ErrTOLIX_Scheme::ErrTOLIX_Scheme(const char* file, int line, const char* schemeName,
                                 const char* libraryText)
    : quorBothErr(file, line, 46, ServerText(46, Text(schemeName), Text(libraryText))) {}

ErrTOLIX_NoMaxMins::ErrTOLIX_NoMaxMins(const char* file, int line, const char* dataSetName,
                                       const char* missing)
    : quorBothErr(file, line, 47, ServerText(47, Text(dataSetName), Text(missing))) {}

ErrML_Alloc::ErrML_Alloc(const char* file, int line, int bytesRequested)
    : quorMsgErr(file, line, 48, ServerText(48, bytesRequested)) {}

ErrML_NoReUse::ErrML_NoReUse(const char* file, int line)
    : quorMsgErr(file, line, 49, ServerText(49)) {}

ErrML_NoSpace::ErrML_NoSpace(const char* file, int line)
    : quorMsgErr(file, line, 50, ServerText(50)) {}

// The texts of codes 52 and 56 read their number as a long.
ErrObject_Find::ErrObject_Find(const char* file, int line, int32_t objectId)
    : quorMsgErr(file, line, 52, ServerText(52, static_cast<long>(objectId))) {}

ErrObject_Name::ErrObject_Name(const char* file, int line, const char* objectName)
    : quorMsgErr(file, line, 53, ServerText(53, Text(objectName))) {}

ErrObject_NoColorBar::ErrObject_NoColorBar(const char* file, int line, const char* objectName)
    : quorBothErr(file, line, 54, ServerText(54, Text(objectName))) {}

ErrOperator_Find::ErrOperator_Find(const char* file, int line, int32_t operatorId)
    : quorMsgErr(file, line, 56, ServerText(56, static_cast<long>(operatorId))) {}

ErrPart_NoData::ErrPart_NoData(const char* file, int line)
    : quorMsgErr(file, line, 61, ServerText(61)) {}

ErrSaveConf_NoScheme::ErrSaveConf_NoScheme(const char* file, int line)
    : quorMsgErr(file, line, 69, ServerText(69)) {}

// With a reason such as "disk full" the text becomes the table text followed by ": disk full"; an
// empty reason leaves the table text alone. The joined string is a temporary that lives until the
// base constructor returns, so the base must not keep the bare pointer. The reason is also kept by
// itself in why_.
ErrSaveConf_NoScheme::ErrSaveConf_NoScheme(const char* file, int line, const std::string& why)
    : quorMsgErr(file, line, 69,
                 why.empty() ? ServerText(69) : (ServerText(69) + (": " + why)).c_str()),
      why_(why) {}

ErrSaveConf_NoSchemeInfo::ErrSaveConf_NoSchemeInfo(const char* file, int line)
    : quorMsgErr(file, line, 70, ServerText(70)) {}

ErrScale_EmptyList::ErrScale_EmptyList(const char* file, int line)
    : quorMsgErr(file, line, 73, ServerText(73)) {}

ErrSlice_BadRatio::ErrSlice_BadRatio(const char* file, int line)
    : quorMsgErr(file, line, 75, ServerText(75)) {}

ErrSlice_BadVector::ErrSlice_BadVector(const char* file, int line, const char* sliceName)
    : quorMsgErr(file, line, 76, ServerText(76, Text(sliceName))) {}

ErrSlice_NoData::ErrSlice_NoData(const char* file, int line)
    : quorMsgErr(file, line, 77, ServerText(77)) {}

ErrSlice_NoMaxMin::ErrSlice_NoMaxMin(const char* file, int line, const char* name)
    : quorMsgErr(file, line, 78, ServerText(78, Text(name))) {}

ErrSGL_BadCurs::ErrSGL_BadCurs(const char* file, int line)
    : quorMsgErr(file, line, 79, ServerText(79)) {}

ErrTool_NoCoords::ErrTool_NoCoords(const char* file, int line)
    : quorMsgErr(file, line, 80, ServerText(80)) {}

ErrTool_NoTool::ErrTool_NoTool(const char* file, int line, int toolId)
    : quorMsgErr(file, line, 81, ServerText(81, toolId)) {}

// Codes 90 and 91 come from the same table as the others, but these errors are not quorErr
// objects, so ReportedInPopup returns false for them.
ExcNotAPlane::ExcNotAPlane(const char* file, int line) : intergridExc(file, line, 90) {}

ExcInterpolatePts::ExcInterpolatePts(const char* file, int line) : intergridExc(file, line, 91) {}

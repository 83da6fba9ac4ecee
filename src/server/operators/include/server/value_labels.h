#pragma once

// Text at the points of a set of points: each point's value of a scalar
// (Labels_c, operator type 4), or the text tags a discrete data set carries
// (ShowTags_c, type 20). Both share one option record, its exchange with the
// front end and its configuration block. Main thread only.

#include "server/operators.h"

#include "ssclib/ss_string.h"

#include <cstdint>
#include <map>
#include <string>

class DataObject_c;

// The option record: command 43 words 0-10, back-message 21 words 6-16.
struct LabelOptions_t {
    float size = 1.0f;    // text size is half of it; offset units derive from it
    float xOffset = 0.0f; // offsets from the point, in offset units
    float yOffset = 0.0f;
    float zOffset = 0.0f;
    float upper = 3.4028235e38f;  // values above get no label (per variable)
    float lower = -3.4028235e38f; // values below get no label (per variable)
    int32_t labelMissing = 1;     // 1: values of 9.95e36 or more are labelled too
    int32_t dots = 1;             // a dot at every point
    int32_t units = 1;            // the variable's units after the value
    int32_t orientation = 2;      // 0-5
    int32_t carried = 1;          // kept and saved; no effect on drawing
};

class Labels_c : public PlotOperator_c {
public:
    Labels_c(DataObject_c* object, const char* name, int32_t type);
    ~Labels_c() override;

    void Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) override;
    void SetOptions(const OperatorOptionWords& words) override;
    void SendOptions(OperatorOptionsReply& reply) override;
    void LoadConfig(RecordFile_c& file, int32_t type, int counter) override;
    void SaveConfig(RecordFile_c& file, int context) override;

    const LabelOptions_t& Options() const { return options_; }
    // The bounds stored for a variable: 1 with them, 0 when there are none.
    int RangeOf(const char* variable, float& upper, float& lower) const;

protected:
    // Stroke font, size, colour and orientation of the text (tags turn
    // orientations 2 and 5 the other way round with the invert switch).
    void SetUpText(const LabelOptions_t& options, int mode, bool tags) const;
    // Offset of the text from its point, in display units.
    void Offset(const LabelOptions_t& options, float out[3]) const;

    LabelOptions_t options_;
    std::map<std::string, std::pair<float, float>> ranges_;
};

class ShowTags_c : public Labels_c {
public:
    explicit ShowTags_c(DataObject_c* object);
    void Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) override;
};

// Makers of the label operator (type 4, asked for as 4-8) and of the tag
// operator; named in the table of operator kinds.
Operator_c* MakeLabels(DataObject_c* object, const char* name);
Operator_c* MakeShowTags(DataObject_c* object, const char* name);

// The colour index of label and tag text and dots.
inline constexpr int32_t kLabelColor = 31;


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

class Labels_c : public PlotOperator_c {
public:
    Labels_c(DataObject_c* object, const char* name, int32_t type);
    ~Labels_c() override;

    void Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) override;
    void SetOptions(const OperatorOptionWords& words) override;
    void SendOptions(OperatorOptionsReply& reply) override;
    void LoadConfig(RecordFile_c& file, int32_t type, int counter) override;
    void SaveConfig(RecordFile_c& file, int context) override;

    const LabelOptions& Options() const { return options_; }
    // The bounds stored for a variable: 1 with them, 0 when there are none.
    int RangeOf(const char* variable, float& upper, float& lower) const;

protected:
    // Stroke font, size, colour and orientation of the text (tags turn those facing +Z and -Z
    // the other way round with the invert switch).
    void SetUpText(const LabelOptions& options, int mode, bool tags) const;
    // Offset of the text from its point, in display units.
    void Offset(const LabelOptions& options, float out[3]) const;

    LabelOptions options_;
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


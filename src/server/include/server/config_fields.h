#pragma once

// The numbers of configuration and macro files held to the ranges their fields declare: the
// fields of the link's records (link/operator_options.h and the others) declare theirs in their
// field lists, and a block whose numbers no record carries declares its fields in a layout of its
// own (ConfigField). A number outside its field's range refuses the file (RecordFile_c::Refuse):
// its reader tells the block and the field and loads nothing more of it. A range whose setting has
// a rule for a larger value (the longest animation interval, the most significant digits) takes
// the value at its end instead, and says so. Main thread only.

#include "link/field_range.h"
#include "link/record_layout.h"

#include <optional>
#include <span>
#include <string>

class RecordFile_c;

// Refuses the file for a field of a block whose value is outside its range, with the words
// "the field <field> of <block> is <value>, where it takes <what it takes>."
void RefuseConfigField(RecordFile_c& file, const std::string& block,
                       const record_layout::FieldFault& fault);

// Tells that a field of a block was taken at the end of its range: in the messages window and a
// pop-up, and in a stand-alone run on the standard error stream.
void TellConfigFieldHeld(const RecordFile_c& file, const std::string& block,
                         const std::string& field, const std::string& value,
                         const std::string& taken);

// Whether every field of a record read from a block is in its range; when one is not, the file is
// refused for the first such field.
template <class Record>
bool ConfigRecordInRange(RecordFile_c& file, const std::string& block, const Record& record) {
    const std::optional<record_layout::FieldFault> fault = record_layout::FirstOutOfRange(record);
    if (!fault)
        return true;
    RefuseConfigField(file, block, *fault);
    return false;
}

// A number field of a configuration block that no record of the link carries: the code of its
// record, its name in messages and the values it takes. A block's fields are one table of them.
struct ConfigField {
    int tag = 0;
    const char* name = "";
    field_range::Range range{};
};

// The field of a block's layout with the record code; null when the layout has none.
const ConfigField* FindConfigField(std::span<const ConfigField> layout, int tag);

// Takes a number read for a field: true when its range takes it (a value above a held range's
// end becomes that end and is told), false when the range refuses it (the file is refused).
// `element` names the number of a record of several (-1: the record holds one).
template <class T>
bool TakeConfigNumber(RecordFile_c& file, const std::string& block, const ConfigField& field,
                      T& value, int element = -1) {
    const std::string name = element < 0
                                 ? std::string(field.name)
                                 : std::string(field.name) + "[" + std::to_string(element) + "]";
    switch (field_range::Judge(field.range, value)) {
    case field_range::Verdict::Taken:
        return true;
    case field_range::Verdict::Held: {
        const std::string given = field_range::ValueText(value);
        value = static_cast<T>(field.range.high);
        TellConfigFieldHeld(file, block, name, given, field_range::ValueText(value));
        return true;
    }
    case field_range::Verdict::Refused:
        break;
    }
    RefuseConfigField(file, block,
                      {name, field_range::ValueText(value), field_range::Describe<T>(field.range)});
    return false;
}

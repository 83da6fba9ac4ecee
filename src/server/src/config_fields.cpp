/*
 * Reports configuration fields whose values cannot be used as they stand and looks up a field's
 * description by its tag. A refusal is recorded in the file object for its reader to tell, while a
 * value replaced by another is told to the user at once.
 */
#include "server/config_fields.h"

#include "server/message_output.h"
#include "server/program_name.h"
#include "server/server_link.h"

#include "link/back_messages.h"
#include "link/record_file.h"

#include <cstdio>

void RefuseConfigField(RecordFile_c& file, const std::string& block,
                       const record_layout::FieldFault& fault) {
    file.Refuse("the field " + fault.field + " of " + block + " is " + fault.value +
                ", where it takes " + fault.takes + ".");
}

void TellConfigFieldHeld(const RecordFile_c& file, const std::string& block,
                         const std::string& field, const std::string& value,
                         const std::string& taken) {
    char text[900];
    // The limits of 400 and 200 characters keep a long path or block name from crowding out the
    // rest of the text.
    std::snprintf(text, sizeof text,
                  "In '%.400s', the field %s of %.200s is %s: it is taken as %s.\n", file.Path(),
                  field.c_str(), block.c_str(), value.c_str(), taken.c_str());
    // This message takes at most 250 characters; the pop-up gets the whole buffer.
    msgprintf(0, 0, "%.250s", text);
    puprintf(0, 0, kServerPopupProblem, "%s", text);
    // A stand-alone run's pop-ups reach only its log: the user reads it on the error stream.
    if (StandAloneMode()) {
        const char* program = ServerProgramName();
        std::fprintf(stderr, "%s: %s", program != nullptr ? program : "", text);
        std::fflush(stderr);
    }
}

const ConfigField* FindConfigField(std::span<const ConfigField> layout, int tag) {
    for (const ConfigField& field : layout)
        if (field.tag == tag)
            return &field;
    return nullptr;
}

#include "core/command_packing.h"

#include "link/message_records.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// How one argument is stored.
enum class Store {
    Int32,
    Int16,
    Byte,         // a char
    Float32,      // a floating value stored as a 32-bit float
    Text,         // a text cut to the field's size less one and terminated; null: empty
    Block,        // bytes copied from a pointer (a text is taken as one); null: left as it is
    FlaggedBlock, // a block whose presence is the word at 0 (1 given, 0 null)
};

struct Field {
    Store store;
    int32_t offset;
    int32_t size = 0; // texts and blocks
};

struct Command {
    int32_t payloadSize = 0;
    std::vector<Field> fields;
};

Field I32(int32_t offset) {
    return {Store::Int32, offset};
}
Field I16(int32_t offset) {
    return {Store::Int16, offset};
}
Field F32(int32_t offset) {
    return {Store::Float32, offset};
}
Field Txt(int32_t offset, int32_t size) {
    return {Store::Text, offset, size};
}
Field Blk(int32_t offset, int32_t size) {
    return {Store::Block, offset, size};
}

std::vector<Field> Words(int32_t first, int count) {
    std::vector<Field> fields;
    for (int i = 0; i < count; ++i)
        fields.push_back(I32(first + 4 * i));
    return fields;
}

std::vector<Field> Floats(int32_t first, int count) {
    std::vector<Field> fields;
    for (int i = 0; i < count; ++i)
        fields.push_back(F32(first + 4 * i));
    return fields;
}

std::vector<Field> Join(std::vector<Field> a, const std::vector<Field>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The command table: for each type its payload size and where each argument goes, in the order
// the caller passes them. Command 25 is packed by hand (its fields depend on the sub-type).
const std::vector<Command>& Commands() {
    static const std::vector<Command> table = [] {
        std::vector<Command> t(78);
        t[1] = {2, {I16(0)}};
        t[2] = {0, {}};
        t[3] = {4, {F32(0)}};
        t[4] = {276, Join({I16(0)}, Join(Words(4, 4), {Txt(20, 256)}))};
        t[5] = {6, {I16(0), I16(2), I16(4)}};
        t[6] = {76, {I32(72), Blk(0, 72)}}; // the int is passed first and stored after the block
        t[7] = {24, Words(0, 6)};
        t[8] = {2, {I16(0)}};
        t[9] = {24, Words(4, 5)};
        t[10] = {28, {I32(0), I32(4), I32(20)}};
        t[11] = {64, {Txt(0, 64)}};
        t[12] = {464, {Txt(0, 64), Blk(64, 400)}};
        t[13] = {4, {I32(0)}};
        t[14] = {64, {Txt(0, 64)}};
        t[15] = {4, {I32(0)}};
        t[16] = {0, {}};
        t[17] = {784, Join({Txt(0, 257), Txt(257, 257), Txt(514, 257)}, Words(772, 3))};
        t[18] = {4, {I32(0)}};
        t[19] = {4, {I32(0)}};
        t[20] = {0, {}};
        t[21] = {0, {}};
        t[22] = {268, {I32(0), Txt(4, 257), I32(264)}};
        t[23] = {8, Words(0, 2)};
        t[24] = {268, {I32(0), Txt(4, 257), I32(264)}};
        t[26] = {3088, Join({{Store::FlaggedBlock, 4, 3072}}, Words(3076, 3))};
        t[28] = {16, Join(Floats(0, 3), {I32(12)})};
        t[29] = {212, Join({Txt(0, 65), Blk(65, 128)}, Words(196, 4))};
        t[30] = {16, Join(Floats(0, 3), {I32(12)})};
        t[31] = {24, Floats(0, 6)};
        t[32] = {24, Floats(0, 6)};
        t[33] = {4, {I32(0)}};
        t[34] = {0, {}};
        t[35] = {2, {I16(0)}};
        t[36] = {4, {I32(0)}};
        t[37] = {4, {I32(0)}};
        t[38] = {8, Words(0, 2)};
        t[39] = {0, {}};
        t[40] = {328, Join({Txt(0, 256)}, Join(Words(256, 3), {Blk(272, 56)}))};
        t[41] = {12, Words(0, 3)};
        t[42] = {16, Words(0, 4)};
        t[43] = {744, Join(Words(0, 3), {Blk(12, 732)})};
        t[44] = {260, {I32(0), Txt(4, 256)}};
        t[45] = {260, {Txt(0, 256), I32(256)}};
        t[46] = {12, Words(0, 3)};
        t[47] = {12, Words(0, 3)};
        t[48] = {16, Words(0, 4)};
        t[49] = {12, Words(0, 2)};
        t[50] = {12, Words(0, 3)};
        t[51] = {20, Words(0, 5)};
        t[52] = {48, Join(Join(Words(0, 2), Floats(8, 8)), Words(40, 2))};
        t[53] = {0, {}};
        t[54] = {0, {}};
        t[55] = {260, {I32(0), Txt(4, 256)}};
        t[56] = {8, {I32(4), I32(0)}}; // the second argument travels first
        t[57] = {0, {}};
        t[58] = {0, {}};
        t[59] = {8, Words(0, 2)};
        t[60] = {12, {F32(0), {Store::Byte, 4}, I32(8)}};
        t[61] = {12, {F32(0), {Store::Byte, 4}}};
        t[62] = {4, {I32(0)}};
        t[63] = {12, Floats(0, 3)};
        t[64] = {12, Floats(0, 3)};
        t[65] = {8, {I32(4), I32(0)}}; // the second argument travels first
        t[66] = {0, {}};
        t[67] = {32, Words(0, 8)};
        t[68] = {264, {I32(0), Txt(4, 256)}};
        t[69] = {396, {Txt(0, 128), I32(132), Blk(136, 256)}};
        t[70] = {4, {I32(0)}};
        t[71] = {4, {I32(0)}};
        // Flag and value pairs: the values go to words 0-2, the flags after them.
        t[72] = {24, {I16(12), F32(0), I16(14), F32(4), I16(16), F32(8), I32(20)}};
        t[73] = {24, {I16(12), F32(0), I16(14), F32(4), I16(16), F32(8)}};
        t[74] = {4, {I32(0)}};
        t[75] = {256, {Txt(0, 256)}};
        t[76] = {4, {F32(0)}};
        t[77] = {4, {I32(0)}};
        return t;
    }();
    return table;
}

bool IsKnownType(int type) {
    return type >= 1 && type <= 77 && type != 27;
}

// Copies at most the field's size from a block; a shorter block leaves the rest of the field
// zero.
void CopyBlock(MsgFrame_c& frame, const Field& field, MsgBlock block) {
    const int32_t size = std::min(field.size, std::max<int32_t>(block.size, 0));
    if (size > 0)
        frame.SetBytes(field.offset, block.data, size);
}

bool StoreArgument(MsgFrame_c& frame, const Field& field, const MsgArg& arg) {
    using Kind = MsgArg::Kind;
    const Kind kind = arg.kind();
    const bool number = kind == Kind::Integer || kind == Kind::Real;
    switch (field.store) {
    case Store::Int32:
        if (!number)
            return false;
        frame.SetInt32(field.offset, static_cast<int32_t>(arg.Integer()));
        return true;
    case Store::Int16:
        if (!number)
            return false;
        frame.SetInt16(field.offset, static_cast<int16_t>(arg.Integer()));
        return true;
    case Store::Byte:
        if (!number)
            return false;
        frame.SetByte(field.offset, static_cast<unsigned char>(arg.Integer()));
        return true;
    case Store::Float32:
        if (!number)
            return false;
        frame.SetFloat(field.offset, static_cast<float>(arg.Real()));
        return true;
    case Store::Text:
        if (kind != Kind::Text)
            return false;
        msg::WriteCutText(frame, field.offset, field.size, arg.Text() ? arg.Text() : "");
        return true;
    case Store::Block:
        if (kind == Kind::Text) {
            // A text where bytes are expected (a tool's data): cut and terminated.
            msg::WriteCutText(frame, field.offset, field.size, arg.Text() ? arg.Text() : "");
            return true;
        }
        if (kind != Kind::Block)
            return false;
        if (arg.Block().data)
            CopyBlock(frame, field, arg.Block());
        return true;
    case Store::FlaggedBlock:
        if (kind != Kind::Block)
            return false;
        frame.SetInt32(0, arg.Block().data ? 1 : 0);
        if (arg.Block().data)
            CopyBlock(frame, field, arg.Block());
        return true;
    }
    return false;
}

// Command 25: the sub-type, and for sub-type 5 the time to go to, given as one floating value
// or as the two words that hold it.
bool PackFrameStep(std::initializer_list<MsgArg> args, MsgFrame_c& frame, std::string& problem) {
    const std::vector<MsgArg> list(args);
    if (list.empty() || list[0].kind() != MsgArg::Kind::Integer) {
        problem = "a sub-type";
        return false;
    }
    const int32_t subType = static_cast<int32_t>(list[0].Integer());
    frame.SetInt32(0, subType);
    if (subType != 5)
        return list.size() == 1 || (problem = "no time but for sub-type 5", false);
    if (list.size() == 2 && list[1].kind() == MsgArg::Kind::Real) {
        frame.SetDouble(8, list[1].Real());
        return true;
    }
    if (list.size() == 3 && list[1].kind() == MsgArg::Kind::Integer &&
        list[2].kind() == MsgArg::Kind::Integer) {
        frame.SetInt32(8, static_cast<int32_t>(list[1].Integer()));
        frame.SetInt32(12, static_cast<int32_t>(list[2].Integer()));
        return true;
    }
    problem = "sub-type 5 takes a time";
    return false;
}

} // namespace

PackResult PackCommand(int type, std::initializer_list<MsgArg> args, MsgFrame_c& frame,
                       int32_t& payloadSize, std::string& problem) {
    frame = MsgFrame_c{};
    payloadSize = 0;
    if (!IsKnownType(type))
        return PackResult::UnknownType;
    frame.type = type;
    if (type == 25) {
        payloadSize = 16;
        return PackFrameStep(args, frame, problem) ? PackResult::Packed : PackResult::BadArguments;
    }
    const Command& command = Commands()[type];
    payloadSize = command.payloadSize;
    if (args.size() != command.fields.size()) {
        problem = std::to_string(command.fields.size()) + " arguments expected, " +
                  std::to_string(args.size()) + " given";
        return PackResult::BadArguments;
    }
    size_t index = 0;
    for (const MsgArg& arg : args) {
        if (!StoreArgument(frame, command.fields[index], arg)) {
            problem = "argument " + std::to_string(index + 1) + " does not fit its field";
            return PackResult::BadArguments;
        }
        ++index;
    }
    return PackResult::Packed;
}

#include "server/annotations.h"

#include "server/config_blocks.h"
#include "server/config_fields.h"
#include "server/drawing_scope.h"
#include "server/interrupt_holds.h"
#include "server/message_output.h"
#include "server/program_name.h"
#include "server/server_link.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "link/frame_time_text.h"
#include "link/record_file.h"
#include "link/scene_format.h"
#include "sgl/sgl.h"
#include "sgl/stroke_text.h"

#include "ssclib/debug_log.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <list>
#include <memory>
#include <new>

using namespace scene_tags;

namespace {

// A relY that no real placement has: the block carries no relative place.
constexpr float kNoRelativePlace = 20.0f;

// The numbers of the block and the values each takes: pixels of a window from its corner, a
// size, and places in half window heights from the window's centre (a relY of kNoRelativePlace
// says there is none).
constexpr ConfigField kAnnotationFields[] = {
    {annotation::X, "x", field_range::Pixels()},
    {annotation::Y, "y", field_range::Pixels()},
    {annotation::Size, "size", field_range::Between(0, 1000)},
    {annotation::RelX, "relX", field_range::Between(-100, 100)},
    {annotation::RelY, "relY", field_range::Between(-100, 100)},
};
constexpr size_t kExpandSize = 1024;
constexpr size_t kTokenLength = 64;
constexpr float kTextScale = 0.0017421602787456446f;
constexpr int kAnnotationFont = 1;
constexpr const char* kBlockName = "annotation";

using ItemList = AnnotationList::ItemList;

AnnotationList& List() {
    return AnnotationList::Current();
}

AnnoItem_c* At(ItemList::iterator at) {
    return at == List().items.end() ? nullptr : at->get();
}

ItemList::iterator Locate(const AnnoItem_c* item) {
    AnnotationList& list = List();
    for (auto at = list.items.begin(); at != list.items.end(); ++at) {
        if (at->get() == item)
            return at;
    }
    return list.items.end();
}

AnnoItem_c* Add(std::unique_ptr<AnnoItem_c> item) {
    AnnotationList& list = List();
    const auto where =
        list.cursor == list.items.end() ? list.items.begin() : std::next(list.cursor);
    list.cursor = list.items.insert(where, std::move(item));
    return list.cursor->get();
}

void WindowSize(int& width, int& height) {
    width = 0;
    height = 0;
    SGLGetWindowSize(&width, &height);
}

// A pixel value held within the range of int, truncated towards zero.
int ToPixel(double value) {
    if (value >= INT_MAX)
        return INT_MAX;
    if (value <= INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// A pixel position from a relative one; false (and the pixel untouched)
// when the result is no number.
bool PixelFrom(int half, float rel, int halfHeight, int& pixel) {
    const double value = half + static_cast<double>(rel) * halfHeight;
    if (!std::isfinite(value))
        return false;
    pixel = ToPixel(value);
    return true;
}

// The drawing size of an item's text in a window of height h.
float TextSize(int height, int size) {
    return static_cast<float>(height) * kTextScale * static_cast<float>(size) * 0.2f;
}

// Token names compare without regard to case.
bool SameName(const char* name, const char* token) {
    for (; *name != '\0' && *token != '\0'; ++name, ++token) {
        if (std::tolower(static_cast<unsigned char>(*name)) != *token)
            return false;
    }
    return *name == *token;
}

void FormatToken(const char* name, char* out, size_t size) {
    // The front end's frame dialog writes the same texts. The date is that of the time as shown,
    // so that a moment just before midnight shows the next day with its midnight.
    const SceneServices& services = InstalledSceneServices();
    const double time = services.timeLineTime ? services.timeLineTime() : 0.0;
    FrameCalendarRecord calendar;
    CalendarAt(FrameTimeShown(time), calendar);
    if (SameName(name, "date")) {
        std::snprintf(out, size, "%s",
                      FrameDateText(calendar.month, calendar.day, calendar.year).c_str());
        return;
    }
    std::snprintf(out, size, "%s",
                  FrameClockText(calendar.hour, calendar.minute, calendar.seconds).c_str());
}

bool IsToken(const char* name) {
    return SameName(name, "date") || SameName(name, "time");
}

} // namespace

// ---- Items --------------------------------------------------------------------------------

AnnoItem_c::AnnoItem_c() : handle_(++List().lastHandle) {}

void AnnoItem_c::SetX(int x) {
    x_ = x;
    int width = 0, height = 0;
    WindowSize(width, height);
    // The right edge is where the text ends as it is drawn in this window.
    char expanded[kExpandSize];
    Expand(expanded, sizeof expanded);
    STFontSet(kAnnotationFont);
    STSetSize(TextSize(height, size_));
    const double right = static_cast<double>(x) + STTextWidth(expanded);
    STFontSet(0);
    right_ = ToPixel(right);
    if (height / 2 > 0)
        relX_ = static_cast<float>((static_cast<double>(x) - width / 2) / (height / 2));
}

void AnnoItem_c::SetY(int y) {
    y_ = y;
    int width = 0, height = 0;
    WindowSize(width, height);
    if (height / 2 > 0)
        relY_ = static_cast<float>((static_cast<double>(y) - height / 2) / (height / 2));
}

void AnnoItem_c::SetRelative(float relX, float relY) {
    relX_ = relX;
    relY_ = relY;
}

int AnnoItem_c::UpdateX() {
    int width = 0, height = 0;
    WindowSize(width, height);
    if (height / 2 > 0)
        PixelFrom(width / 2, relX_, height / 2, x_);
    return x_;
}

int AnnoItem_c::UpdateY() {
    int width = 0, height = 0;
    WindowSize(width, height);
    if (height / 2 > 0)
        PixelFrom(height / 2, relY_, height / 2, y_);
    return y_;
}

void AnnoItem_c::SetText(const char* text) {
    text_ = text ? text : "";
    SetX(x_);
    SetY(y_);
}

void AnnoItem_c::GetBounds(int* left, int* top, int* right, int* bottom) const {
    const double reach = 1.7 * size_;
    *left = x_;
    *top = ToPixel(y_ + reach);
    *right = right_;
    *bottom = ToPixel(y_ - reach);
}

void AnnoItem_c::Expand(char* out, size_t n) const {
    if (out == nullptr || n == 0)
        return;
    const char* text = text_.c_str();
    const size_t length = text_.size();
    size_t put = 0;
    size_t at = 0;
    while (at < length && put + 1 < n) {
        if (text[at] != '{') {
            out[put++] = text[at++];
            continue;
        }
        const char* close = std::strchr(text + at + 1, '}');
        const size_t inside =
            close ? static_cast<size_t>(close - (text + at + 1)) : length - at - 1;
        char name[kTokenLength + 1];
        const size_t nameLength = inside < kTokenLength ? inside : kTokenLength;
        std::memcpy(name, text + at + 1, nameLength);
        name[nameLength] = '\0';
        if (inside < 1 || !IsToken(name)) {
            out[put++] = text[at++];
            continue;
        }
        // The value goes into the space left less three characters.
        const size_t room = n - put;
        if (room > 3) {
            FormatToken(name, out + put, room - 3);
            put += std::strlen(out + put);
        }
        // On past the token and its braces, and never past the text's end
        // when the closing brace is missing.
        at = std::min(length, at + inside + 2);
    }
    out[put] = '\0';
}

void AnnoItem_c::Draw(int pass) {
    const ViewSettings& settings = ViewSettings::Current();
    LineWidthScope lineWidth;
    const int saved = lineWidth.Saved();
    int width = 0, height = 0;
    WindowSize(width, height);
    // Window pixels, the overlay's coordinates, also in a picture drawn at a
    // larger size than the window.
    const float x = static_cast<float>(UpdateX());
    const float y = static_cast<float>(UpdateY());

    STFontSet(kAnnotationFont);
    // The overlay's depth lies between the near and far limits of the view,
    // wherever loaded data has put them.
    STSetTextDepth(pass == 2 ? 0.0f : SGLOverlayDepth());
    STSetCentered(0);
    STSetGlyphBoxes(0);
    STResetTransform();
    STSetSize(TextSize(height, size_));
    struct TextReset {
        ~TextReset() {
            STFontSet(0);
            STSetTextDepth(0.0f);
            STSetColor(-1);
        }
    } textReset;

    Overlay2DScope overlay;
    char expanded[kExpandSize];
    Expand(expanded, sizeof expanded);

    // A halo in the background colour behind the text keeps it legible.
    STSetColor(settings.background);
    SGLSetLineWidth(saved + SGLPixelWidth(2));
    STSetPosition(x, y, 0.0f);
    STPrintf("%s", expanded);

    SGLSetLineWidth(saved);
    STSetColor(settings.foreground);
    STSetPosition(x, y, 0.0f);
    STPrintf("%s", expanded);
}

// ---- The list -----------------------------------------------------------------------------

AnnoItem_c* AnnoList_c::AddItemAt(int x, int y, int size, const char* text) {
    auto item = std::make_unique<AnnoItem_c>();
    item->SetSize(size);
    item->SetX(x);
    item->SetY(y);
    item->SetText(text);
    return Add(std::move(item));
}

AnnoItem_c* AnnoList_c::AddItemRel(float relX, float relY, int size, const char* text) {
    auto item = std::make_unique<AnnoItem_c>();
    item->SetRelative(relX, relY);
    item->UpdateX();
    item->UpdateY();
    item->SetSize(size);
    item->SetText(text);
    return Add(std::move(item));
}

AnnoItem_c* AnnoList_c::FindItem(const AnnoItem_c* item) {
    AnnotationList& list = List();
    list.cursor = Locate(item);
    return At(list.cursor);
}

AnnoItem_c* AnnoList_c::FindHandle(int32_t handle) {
    for (const auto& item : List().items) {
        if (item->Handle() == handle)
            return item.get();
    }
    return nullptr;
}

AnnoItem_c* AnnoList_c::RemoveItem(AnnoItem_c* item) {
    AnnotationList& list = List();
    const auto at = Locate(item);
    if (at == list.items.end()) {
        list.cursor = list.items.end();
        return nullptr;
    }
    list.items.erase(at);
    list.cursor = list.items.begin();
    return At(list.cursor);
}

void AnnoList_c::ClearAll() {
    AnnotationList& list = List();
    while (!list.items.empty())
        RemoveItem(list.items.front().get());
    list.cursor = list.items.end();
}

AnnoItem_c* AnnoList_c::FindAt(int x, int y) {
    for (AnnoItem_c* item = First(); item != nullptr; item = Next()) {
        const double reach = 1.7 * item->Size() + 2.0;
        if (x >= item->X() && x <= item->Right() &&
            std::fabs(static_cast<double>(y) - item->Y()) <= reach)
            return item;
    }
    return nullptr;
}

void AnnoList_c::DrawAll(int pass) {
    SigHold hold;
    if (pass != 2) {
        for (AnnoItem_c* item = First(); item != nullptr; item = Next())
            item->Draw(pass);
    }
    First();
}

AnnoItem_c* AnnoList_c::First() {
    AnnotationList& list = List();
    list.cursor = list.items.begin();
    return At(list.cursor);
}

AnnoItem_c* AnnoList_c::Next() {
    AnnotationList& list = List();
    if (list.cursor != list.items.end())
        ++list.cursor;
    return At(list.cursor);
}

int AnnoList_c::Count() {
    return static_cast<int>(List().items.size());
}

// ---- Block kind 8 -------------------------------------------------------------------------

void AnnoList_c::LoadConfig(RecordFile_c& file, int, int) {
    int32_t x = 0, y = 0, size = 0;
    float relX = 0.0f, relY = kNoRelativePlace;
    // Each block names its own text; a block without one gets an empty text.
    std::string text;
    for (const RecordRead& record : BlockRecords(file)) {
        const auto& [tag, type, length, data] = record;
        // The lambda names the record, not its bindings: clang before 16 refuses a lambda that
        // names a structured binding of the function around it.
        const auto take = [&](int wantType, void* dest) {
            if (!RecordTake(record.type, record.length, record.data, wantType, dest, 1))
                ReportBadRecord(file, kBlockName, record.tag, record.type, record.length);
        };
        switch (tag) {
        case annotation::X:
            take(RecordInt32, &x);
            break;
        case annotation::Y:
            take(RecordInt32, &y);
            break;
        case annotation::Size:
            take(RecordInt32, &size);
            break;
        case annotation::RelX:
            take(RecordFloat, &relX);
            break;
        case annotation::RelY:
            take(RecordFloat, &relY);
            break;
        case annotation::Text:
            if (type != RecordBytes) {
                ReportBadRecord(file, kBlockName, tag, type, length);
                break;
            }
            try {
                const auto* bytes = static_cast<const char*>(data);
                text.assign(bytes, strnlen(bytes, static_cast<size_t>(length)));
            } catch (const std::bad_alloc&) {
                msgprintf(0, 0,
                          "Unable to allocate memory for annotation: attempting to continue\n");
                return;
            }
            break;
        default:
            file.SetUnknownCode();
            ssDebugPrintf("Unknown Code was %d.", tag);
            break;
        }
    }
    // The block is named by its text, which may come after its numbers.
    const std::string block = "the annotation block of text '" + text.substr(0, 60) + "'";
    const auto inRange = [&](int tag, auto& value) {
        return TakeConfigNumber(file, block, *FindConfigField(kAnnotationFields, tag), value);
    };
    if (!inRange(annotation::X, x) || !inRange(annotation::Y, y) ||
        !inRange(annotation::Size, size) || !inRange(annotation::RelX, relX) ||
        !inRange(annotation::RelY, relY))
        return;
    if (relY != kNoRelativePlace)
        AddItemRel(relX, relY, size, text.c_str());
    else
        AddItemAt(x, y, size, text.c_str());
}

void AnnoList_c::SaveConfig(RecordFile_c& file) {
    for (AnnoItem_c* item = First(); item != nullptr; item = Next()) {
        const int32_t x = item->UpdateX();
        const int32_t y = item->UpdateY();
        const int32_t size = item->Size();
        const float relX = item->RelX();
        const float relY = item->RelY();
        // A text longer than a record holds is cut to what it holds.
        std::string text = item->Text();
        if (text.size() > 0xFFFE)
            text.resize(0xFFFE);
        const int counter = file.WriteBlockStart(kAnnotationBlock, 0);
        file.WriteRecord(annotation::X, RecordInt32, 4, &x);
        file.WriteRecord(annotation::Y, RecordInt32, 4, &y);
        file.WriteRecord(annotation::Size, RecordInt32, 4, &size);
        file.WriteRecord(annotation::Text, RecordBytes, static_cast<int>(text.size() + 1),
                         text.c_str());
        file.WriteRecord(annotation::RelX, RecordFloat, 4, &relX);
        file.WriteRecord(annotation::RelY, RecordFloat, 4, &relY);
        file.WriteBlockEnd(kAnnotationBlock, 0, counter);
    }
}

// ---- Command 4 ----------------------------------------------------------------------------

void AnnotationCommand(const AnnotationCmd& command) {
    switch (command.subKind) {
    case kAnnotationDelete:
        AnnoList_c::RemoveItem(AnnoList_c::FindHandle(command.id));
        break;
    case kAnnotationSet:
    case kAnnotationSetAndConfirm: {
        AnnoItem_c* item = AnnoList_c::FindHandle(command.id);
        if (item != nullptr) {
            item->SetX(command.x);
            item->SetY(command.y);
            item->SetSize(command.size);
            item->SetText(command.text.c_str());
        } else {
            item = AnnoList_c::AddItemAt(command.x, command.y, command.size, command.text.c_str());
        }
        if (command.subKind == kAnnotationSetAndConfirm) {
            AnnotationItemMsg answer;
            answer.subKind = kAnnotationReported;
            answer.id = item->Handle();
            answer.x = item->X();
            answer.y = item->Y();
            answer.size = item->Size();
            answer.text = item->Text();
            SndBackMsg(answer);
        }
        break;
    }
    case kAnnotationDeleteAll:
        AnnoList_c::ClearAll();
        break;
    default:
        break;
    }
    SGLPostEvent(SGLRepaint, 0);
}
